#include "Views/ReadOnlyCaptureTextView.h"

#include "Views/CaptureViewParts.h"
#include "Views/Fonts.h"

#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// The plain-text layout with extra space between lines, also between the lines that wrapping makes. The
// plain-text layout ignores a block format's line height, so each block's lines are moved apart where
// the editor asks for the block's rectangle, which it does before it paints, hit-tests or scrolls the
// block; the whole text is still laid out by the fast plain-text layout, one block at a time.
class SpacedPlainTextLayout final : public QPlainTextDocumentLayout {
public:
    SpacedPlainTextLayout(QTextDocument* document, qreal spacing)
        : QPlainTextDocumentLayout(document), m_spacing(spacing)
    {
    }

    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);  // lays the block out when needed
        QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
        if (!layout || layout->lineCount() == 0 || !block.isVisible())
            return rect;
        for (int i = 1; i < layout->lineCount(); ++i) {
            const QTextLine above = layout->lineAt(i - 1);
            QTextLine line = layout->lineAt(i);
            const qreal y = above.y() + above.height() + m_spacing;
            if (line.y() != y)
                line.setPosition(QPointF(line.x(), y));
        }
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        // The last block keeps the document's margin below it, every other one the spacing.
        const qreal below = block.next().isValid() ? m_spacing : document()->documentMargin();
        rect.setHeight(last.y() + last.height() + below);
        return rect;
    }

private:
    qreal m_spacing;
};

}  // namespace

QString ReadOnlyCaptureTextView::defaultAccessibleName()
{
    return u"Accessibility tree"_s;
}

ReadOnlyCaptureTextView::ReadOnlyCaptureTextView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    auto* spaced = new QTextDocument(this);
    spaced->setDocumentLayout(new SpacedPlainTextLayout(spaced, lineSpacing));
    setDocument(spaced);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFont(Fonts::monospaced(fontSize));
    document()->setDocumentMargin(inset);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setBackgroundVisible(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, QColor::fromRgbF(1, 1, 1, 0.78f));
    palette.setColor(QPalette::Highlight, QColor::fromRgbF(0.25f, 0.78f, 0.88f, 0.4f));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(palette);
    setContextMenuPolicy(Qt::NoContextMenu);
    verticalScrollBar()->setStyleSheet(parts::scrollerStyleSheet());
    horizontalScrollBar()->setStyleSheet(parts::scrollerStyleSheet());
    setAccessibleName(defaultAccessibleName());
}

void ReadOnlyCaptureTextView::setContent(const QString& text, const QString& accessibleName, bool wrapsLines)
{
    setAccessibleName(accessibleName);
    const bool textChanged = !m_hasContent || text != m_text;
    const bool wrapChanged = wrapsLines != m_wrapsLines;
    if (!textChanged && !wrapChanged)
        return;
    m_hasContent = true;
    m_wrapsLines = wrapsLines;
    setLineWrapMode(wrapsLines ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(wrapsLines ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (textChanged) {
        m_text = text;
        setPlainText(text);  // also puts the cursor at the start with nothing selected
    }
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

}  // namespace corvalume
