#include "Views/ReadOnlyCaptureTextView.h"

#include "Views/CaptureViewParts.h"
#include "Views/Fonts.h"

#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace corvalume {

QString ReadOnlyCaptureTextView::defaultAccessibleName()
{
    return u"Accessibility tree"_s;
}

ReadOnlyCaptureTextView::ReadOnlyCaptureTextView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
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
