/*
 * Builds the small widgets and helpers shared by the capture pages: plain-text and symbol labels,
 * a dark scroller style, read-only text edits and transparent scroll areas, plus an eliding label,
 * a dimming action button, a hairline, segmented choices with their track, a placeholder page and
 * a progress ring. The helpers feed one another: symbolLabel and the placeholder build on
 * textLabel, makeTransparent applies scrollerStyleSheet, and setUpReadOnlyText ends with
 * setLineSpacing. The widgets keep little state of their own and take their look from NotchStyle,
 * NotchActionStyle and ContinuousCorners. The Spinner repaints on every tick of its FrameTicker
 * and reads its angle from the shared FrameClock.
 */
#include "Views/CaptureViewParts.h"

#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Support/UnicodeText.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/SettingsControls.h"
#include "Views/Symbols.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvalume::parts {

QLabel* textLabel(const QFont& font, const QColor& colour, QWidget* parent, bool wraps)
{
    auto* label = new QLabel(parent);
    // Plain text keeps characters such as "<" in outside text from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wraps);
    QPalette palette = label->palette();
    // Both roles get the colour so it holds whichever role the style paints label text with.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
    return label;
}

QLabel* symbolLabel(const QString& symbol, qreal pixelSize, const QColor& colour, QWidget* parent)
{
    QLabel* label = textLabel(Symbols::font(pixelSize), colour, parent);
    label->setText(Symbols::glyph(symbol));
    label->setAlignment(Qt::AlignCenter);
    // QLabel offers its text as its accessible name, so the glyph's character is cleared rather
    // than read out.
    label->setAccessibleName(QString());
    return label;
}

QString scrollerStyleSheet()
{
    return QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0 2px 2px 2px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 64); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::handle:horizontal { background: rgba(255, 255, 255, 64); border-radius: 3px; min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

void setLineSpacing(QTextDocument& document, qreal spacing)
{
    QTextCursor all(&document);
    // Selecting the whole document makes the merge reach every block; merging, not setting, keeps
    // the blocks' other formatting.
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(format);
}

void setUpReadOnlyText(QTextEdit& edit, const QString& text, const QFont& font, const QColor& colour, qreal margin,
                       qreal lineSpacing)
{
    edit.setReadOnly(true);
    edit.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit.setUndoRedoEnabled(false);
    edit.setAcceptRichText(false);
    edit.setFrameShape(QFrame::NoFrame);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.setContextMenuPolicy(Qt::NoContextMenu);
    edit.setFont(font);
    edit.viewport()->setAutoFillBackground(false);
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colour);
    edit.setPalette(palette);
    edit.document()->setDocumentMargin(margin);
    // setPlainText rebuilds the document's blocks with default formats, so the line spacing must
    // be applied after it or it would be lost.
    edit.setPlainText(text);
    setLineSpacing(*edit.document(), lineSpacing);
}

void makeTransparent(QScrollArea& area)
{
    area.verticalScrollBar()->setStyleSheet(scrollerStyleSheet());
    area.horizontalScrollBar()->setStyleSheet(scrollerStyleSheet());
    area.setFrameShape(QFrame::NoFrame);
    area.setAutoFillBackground(false);
    area.viewport()->setAutoFillBackground(false);
    QPalette palette = area.palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    area.setPalette(palette);
}

// --- ElidedLabel

ElidedLabel::ElidedLabel(const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), AccessibleControl(this, AccessibleRole::label), m_colour(colour)
{
    setFont(font);
    // Ignored width lets the layout shrink the label below its text so it elides; the height stays
    // one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    // An unchanged text skips the relayout and repaint.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint follows the text width, so the layout must ask again.
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The natural size is the full unelided line, for example 140 × 16 for a text 140 pixels wide
    // in a 16-pixel-high font.
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    const QFontMetrics metrics(font());
    // One line: any line break in outside text shows as a space.
    const QString line = text::oneLine(m_text);
    // The text is cut to the current width with a trailing ellipsis; a label wider than its text
    // draws it whole.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(line, Qt::ElideRight, width()));
}

// --- DimmingActionButton

DimmingActionButton::DimmingActionButton(const QString& text, bool prominent, QWidget* parent)
    : QAbstractButton(parent), m_style{prominent}
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DimmingActionButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize DimmingActionButton::sizeHint() const
{
    const QSizeF size = NotchActionStyle::size(text(), m_symbol);
    // Rounding up keeps a fractional style size such as 73.2 from being cut, giving 74.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void DimmingActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : disabledOpacity);
    m_style.paint(painter, QRectF(rect()), text(), isDown(), m_symbol);
}

bool DimmingActionButton::hitButton(const QPoint& position) const
{
    // The half-pixel shift tests the centre of the pressed pixel against the button's shape, so
    // clicks in the rounded-off corners miss.
    return NotchActionStyle::shape(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

// --- Divider

Divider::Divider(QWidget* parent) : QWidget(parent), AccessibleControl(this, AccessibleRole::ignored)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), NotchStyle::border());
}

// --- SegmentButton, SegmentTrack

SegmentButton::SegmentButton(const QString& title, int height, AccessibleRole role, QWidget* parent)
    : QAbstractButton(parent), AccessibleControl(this, role)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setText(title);
    setAccessibleName(title);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // In a right-to-left layout the segments run the other way, so Left moves forward (+1) and
        // Right back; Up and Down ignore direction.
        chooseNeighbour(layoutDirection() == Qt::RightToLeft && event->key() == Qt::Key_Left ? 1 : -1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        chooseNeighbour(layoutDirection() == Qt::RightToLeft && event->key() == Qt::Key_Right ? -1 : 1);
        break;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        click();
        break;
    default:
        // Other keys go to the base class and return before the accept below, so the base decides
        // whether they are handled.
        QAbstractButton::keyPressEvent(event);  // Space, Tab
        return;
    }
    event->accept();
}

void SegmentButton::chooseNeighbour(int direction)
{
    // The bar is every SegmentButton that is a direct child of the same parent, in the parent's
    // child order.
    const QList<SegmentButton*> bar = parentWidget()->findChildren<SegmentButton*>(Qt::FindDirectChildrenOnly);
    // The walk skips disabled or hidden segments and stops at either end of the bar without
    // wrapping; with no eligible neighbour nothing changes.
    for (qsizetype i = bar.indexOf(this) + direction; i >= 0 && i < bar.size(); i += direction) {
        SegmentButton* neighbour = bar.at(i);
        if (neighbour->isEnabled() && neighbour->isVisibleTo(parentWidget())) {
            neighbour->click();
            // The focus reason follows the direction, as Tab or Shift-Tab would give it.
            neighbour->setFocus(direction < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return;
        }
    }
}

SegmentTrack::SegmentTrack(int height, qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    setFixedHeight(height);
}

void SegmentTrack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousCorners::roundedRect(QRectF(rect()), m_radius), NotchStyle::subtle());
}

// --- PreviewUnavailableView

PreviewUnavailableView::PreviewUnavailableView(const PreviewPlaceholder& content, QWidget* parent) : QScrollArea(parent)
{
    makeTransparent(*this);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    // The stretches above and below centre the column vertically; taller content scrolls, with the
    // horizontal scroller kept off.
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(10);
    layout->addStretch(1);
    m_symbol = textLabel(Symbols::font(28), NotchStyle::white(0.25), column);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_symbol->setContentsMargins(0, 0, 0, 2);
    m_title = textLabel(Fonts::system(12, QFont::Medium), Qt::white, column, true);
    m_title->setAlignment(Qt::AlignCenter);
    m_detail = new SettingsControls::WrappingLabel(QString(), Fonts::system(11), NotchStyle::white(0.45), column);
    m_detail->setAlignment(Qt::AlignHCenter);
    m_detail->setLineSpacing(detailLineSpacing);
    m_detail->setMaximumWidth(detailWidth);
    layout->addWidget(m_symbol);
    layout->addWidget(m_title);
    layout->addWidget(m_detail, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    setWidget(column);
    // Content is set last because it writes into the three labels made above.
    setContent(content);
}

void PreviewUnavailableView::setContent(const PreviewPlaceholder& content)
{
    m_content = content;
    m_symbol->setText(Symbols::glyph(content.symbol));
    m_title->setText(content.title);
    m_detail->setText(content.detail);
    setAccessibleName(content.title);
}

// --- Spinner

Spinner::Spinner(FrameClock& clock, std::unique_ptr<FrameTicker> ticker, QWidget* parent)
    : QWidget(parent), m_clock(clock), m_ticker(std::move(ticker))
{
    setFixedSize(16, 16);
    // The ticker is optional; without one the ring is painted only when Qt repaints it and does
    // not turn.
    if (m_ticker)
        m_ticker->onFrame = [this] { update(); };
}

Spinner::~Spinner()
{
    // The frame callback captures this, so the ticker is stopped while the widget is still whole.
    if (m_ticker)
        m_ticker->stop();
}

void Spinner::showEvent(QShowEvent*)
{
    // Ticking runs only while the ring is shown.
    if (m_ticker)
        m_ticker->start();
}

void Spinner::hideEvent(QHideEvent*)
{
    if (m_ticker)
        m_ticker->stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    // The fraction of the clock's value sets the turn, in Qt's sixteenths of a degree: a value of
    // 12.25 gives 0.25, so 0.25 × 360 × 16 = 1440, that is 90°.
    const int angle = int(std::fmod(m_clock.now(), 1.0) * 360 * 16);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(NotchStyle::white(0.55), 2, Qt::SolidLine, Qt::RoundCap));
    // The 2-pixel inset leaves room for the 2-pixel pen and round caps; the negated start makes
    // the ring turn clockwise, and the 270° arc leaves a quarter gap.
    painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle, 270 * 16);
}

}  // namespace corvalume::parts
