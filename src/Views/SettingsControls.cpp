/*
 * Draws the settings page's controls by hand and measures them, so that layouts give each control
 * the height its wrapped text needs. One text-layout helper breaks strings into lines at a width,
 * and both heightForWidth and paintEvent use it, so the measured lines and the painted lines are
 * the same. switchRow binds an AccentCheckBox to one store switch through member pointers: it
 * reads the value once, writes it on each click, and reads it again on each change signal.
 * SegmentedControl paints every segment itself. Its child buttons exist only for focus and
 * assistive tools, and mouse presses become clicks on them.
 */
#include "Views/SettingsControls.h"

#include "Stores/CaptureStore.h"
#include "Views/CaptureViewParts.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// Lays `text` out in lines broken to `width`, each `spacing` pixels below the last, placed across the
// width by `alignment`; returns the height.
int layoutText(QTextLayout& layout, int width, int spacing, Qt::Alignment alignment = Qt::AlignLeft)
{
    // Breaks at word boundaries where it can, and anywhere inside a word that is wider than the
    // line. Spacing is added only between lines, never above the first: two 15-pixel lines with
    // spacing 3 give 15 + 3 + 15 = 33.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    bool first = true;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Keeps the line width positive when the widget has no width yet.
        line.setLineWidth(std::max(1, width));
        if (!first)
            y += spacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        first = false;
    }
    layout.endLayout();
    // Rounds a fractional total up, so 32.4 becomes 33 and the last line is not clipped.
    return int(std::ceil(y));
}

int wrappedHeight(const QString& text, const QFont& font, int width, int spacing = 0)
{
    // An empty string measures 0 without building a layout.
    if (text.isEmpty())
        return 0;
    QTextLayout layout(text, font);
    return layoutText(layout, width, spacing);
}

void drawWrapped(QPainter& painter, const QString& text, const QFont& font, const QRect& box, int spacing = 0,
                 Qt::Alignment alignment = Qt::AlignLeft)
{
    // Uses the same layout settings as wrappedHeight, so the drawn lines match the measured
    // height. Only the box's width and top-left are used, so lines past its bottom still draw.
    QTextLayout layout(text, font);
    layoutText(layout, box.width(), spacing, alignment);
    layout.draw(&painter, box.topLeft());
}

}  // namespace

namespace SettingsControls {

QColor orange(qreal alpha)
{
    return QColor::fromRgbF(1.0f, 0.624f, 0.039f, float(alpha));
}

WrappingLabel::WrappingLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), AccessibleControl(this, AccessibleRole::label), m_text(text), m_colour(colour)
{
    // A fixed vertical policy with height-for-width makes layouts ask heightForWidth for the
    // height at the width they offer.
    setFont(font);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingLabel::setText(const QString& text)
{
    // Returns early when the text is unchanged, so no relayout is asked for.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // New text can wrap onto a different number of lines, so the layout must measure again.
    updateGeometry();
    update();
}

void WrappingLabel::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void WrappingLabel::setLineSpacing(int pixels)
{
    m_lineSpacing = pixels;
    // Spacing changes only the height. The resize that follows the new layout repaints the label.
    updateGeometry();
}

void WrappingLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    // Alignment moves lines across the width without changing the height, so a repaint is enough.
    update();
}

QSize WrappingLabel::sizeHint() const
{
    // Prefers the text's width on one line, plus 1 pixel, capped at 400. For example, text 520
    // pixels wide gets a hint of 400 and the height it wraps to at that width.
    const int width = std::min(400, fontMetrics().horizontalAdvance(m_text) + 1);
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    // A width of 0 lets layouts narrow the label as far as they need, because the text wraps
    // instead.
    return {0, m_minimumHeight};
}

int WrappingLabel::heightForWidth(int width) const
{
    // A layout may offer more than the label's widest (an aligned item): it is never drawn wider.
    width = std::min(width, maximumWidth());
    // Never shorter than the height set by setMinimumTextHeight, even when the text is empty.
    return std::max(m_minimumHeight, wrappedHeight(m_text, font(), width, m_lineSpacing));
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    // Draws across the whole widget width, which is the width heightForWidth measured for.
    drawWrapped(painter, m_text, font(), rect(), m_lineSpacing, m_alignment);
}

// --- Switch rows

AccentCheckBox* switchRow(CaptureStore& store, const StoreSwitch& binding, const QString& title, const QFont& titleFont,
                          const QString& detail, QWidget* parent)
{
    auto* toggle = new AccentCheckBox(title, titleFont, parent);
    if (!detail.isEmpty()) {
        // The detail uses a 10-point system font at 45 % white.
        toggle->setDetail(detail, Fonts::system(10), NotchStyle::white(0.45));
        toggle->setAccessibleDescription(detail);
    }
    // Calls the store's read member through the pointer to show its current value.
    toggle->setChecked((store.*binding.read)());
    // Only the user's clicks (and click()) write to the store. setChecked does not emit clicked,
    // so the store's change signal updating the box cannot write back in a loop.
    QObject::connect(toggle, &QAbstractButton::clicked, toggle,
                     [&store, write = binding.write](bool on) { (store.*write)(on); });
    // Reads the value again on every change signal instead of trusting a value carried by it. The
    // toggle is the connection's context, so the connection ends when the toggle is destroyed.
    QObject::connect(&store, binding.changed, toggle,
                     [&store, toggle, read = binding.read] { toggle->setChecked((store.*read)()); });
    return toggle;
}

}  // namespace SettingsControls

// --- SettingsPanelFrame

SettingsPanelFrame::SettingsPanelFrame(int spacing, QWidget* parent)
    : QWidget(parent), AccessibleControl(this, AccessibleRole::group)
{
    m_column = new QVBoxLayout(this);
    // The 10-pixel margins are the panel's inset, inside its border.
    m_column->setContentsMargins(10, 10, 10, 10);
    m_column->setSpacing(spacing);
    // Packs the rows at the top-left of the panel.
    m_column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void SettingsPanelFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPanel(painter, rect());
}

void SettingsPanelFrame::paintPanel(QPainter& painter, const QRect& rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel stroke on pixel centres, inside the widget's edge.
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = ContinuousCorners::roundedRect(box, 10);
    painter.fillPath(shape, NotchStyle::subtle());
    painter.setPen(QPen(NotchStyle::border(), 1));
    painter.drawPath(shape);
}

// --- AccentCheckBox

AccentCheckBox::AccentCheckBox(const QString& title, const QFont& titleFont, QWidget* parent)
    : QAbstractButton(parent), AccessibleControl(this, AccessibleRole::checkBox), m_titleFont(titleFont)
{
    // Tab focus only: clicking toggles the box without taking keyboard focus.
    setCheckable(true);
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AccentCheckBox::setDetail(const QString& detail, const QFont& font, const QColor& colour)
{
    m_detail = detail;
    m_detailFont = font;
    m_detailColour = colour;
    updateGeometry();
    update();
}

void AccentCheckBox::setTitleColour(const QColor& colour)
{
    m_titleColour = colour;
    update();
}

QRect AccentCheckBox::titleRect(int width) const
{
    // The text starts at labelInset and is never narrower than 1 pixel. A widget 300 wide gives a
    // title 280 wide.
    const int textWidth = std::max(1, width - labelInset);
    return {labelInset, 0, textWidth, wrappedHeight(text(), m_titleFont, textWidth)};
}

QRect AccentCheckBox::detailRect(int width) const
{
    const QRect title = titleRect(width);
    // Without a detail, this returns a zero-height rectangle just under the title, so
    // heightForWidth reduces to the title's height.
    if (m_detail.isEmpty())
        return {title.left(), title.bottom() + 1, title.width(), 0};
    // The detail starts 3 pixels below the title and has the title's width.
    return {title.left(), title.bottom() + 1 + 3, title.width(), wrappedHeight(m_detail, m_detailFont, title.width())};
}

int AccentCheckBox::heightForWidth(int width) const
{
    // Never shorter than the 14-pixel indicator, so a short title does not clip the box.
    return std::max(indicatorSize, detailRect(width).bottom() + 1);
}

QSize AccentCheckBox::sizeHint() const
{
    const int width = labelInset + std::min(360, QFontMetrics(m_titleFont).horizontalAdvance(text()) + 1);
    // Without a detail, the height is measured at the hint width. With one, it is measured as if
    // the widget were 360 wide (text 340 wide), because the detail wraps far wider than the title.
    return {width, heightForWidth(m_detail.isEmpty() ? width : 360)};
}

QSize AccentCheckBox::minimumSizeHint() const
{
    return {labelInset + 40, indicatorSize};
}

void AccentCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled box is drawn at 45 % opacity, box and text alike.
    if (!isEnabled())
        painter.setOpacity(0.45);
    const int titleLine = QFontMetrics(m_titleFont).height();
    // Centres the indicator on the first title line, or puts it at the top when that line is
    // shorter than 14. A 17-pixel line gives a top of (17 − 14) / 2 = 1, plus the half pixel. The
    // 13-pixel size keeps the stroke inside the 14-pixel square.
    const QRectF indicator(0.5, std::max(0, (titleLine - indicatorSize) / 2) + 0.5, indicatorSize - 1, indicatorSize - 1);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(NotchStyle::accent());
        painter.drawRoundedRect(indicator, 3.5, 3.5);
        QPen tick(Qt::black, 1.8);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        const QPointF o = indicator.topLeft();
        // The tick's points are offsets from the indicator's top-left, fitted to the 14-pixel box.
        painter.drawPolyline(QList<QPointF>{o + QPointF(3.4, 7.0), o + QPointF(5.8, 9.6), o + QPointF(10.0, 3.8)});
    } else {
        // An unchecked box brightens from 8 % to 14 % white while it is pressed.
        painter.setBrush(NotchStyle::white(isDown() ? 0.14 : 0.08));
        painter.setPen(QPen(NotchStyle::white(0.3), 1));
        painter.drawRoundedRect(indicator, 3.5, 3.5);
    }
    // The focus ring surrounds only the indicator, not the text.
    if (hasFocus())
        NotchStyle::paintFocusRing(painter, indicator.adjusted(-1, -1, 1, 1), 4.5);
    painter.setPen(m_titleColour);
    // Uses the same rectangle as heightForWidth, so the painted title fits the measured height.
    drawWrapped(painter, text(), m_titleFont, titleRect(width()));
    if (!m_detail.isEmpty()) {
        painter.setPen(m_detailColour);
        // The detail is drawn below the title, in the colour given to setDetail.
        drawWrapped(painter, m_detail, m_detailFont, detailRect(width()));
    }
}

// --- SegmentedControl

namespace {

// One segment of the settings pickers: its picker draws it and takes its clicks; the segment draws only
// its focus ring.
class PickerSegment final : public parts::SegmentButton {
public:
    PickerSegment(const QString& title, QWidget* parent)
        : parts::SegmentButton(title, SegmentedControl::height, AccessibleRole::radioButton, parent)
    {
        // Auto-exclusive buttons share a parent, so checking one segment unchecks its siblings.
        setAutoExclusive(true);
        // Presses pass through to SegmentedControl::mousePressEvent, which turns them into click()
        // on this segment.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Draws nothing unless the segment has focus. The picker paints the label and the
        // selection.
        if (!hasFocus())
            return;
        QPainter painter(this);
        NotchStyle::paintFocusRing(painter, QRectF(rect()), 6);
    }
};

}  // namespace

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent), AccessibleControl(this, AccessibleRole::group), m_labels(labels)
{
    setFont(Fonts::system(11));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (int i = 0; i < int(labels.size()); ++i) {
        auto* segment = new PickerSegment(labels[i], this);
        m_segments.push_back(segment);
        // Each segment's click reports the index it was created with.
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            // A handler of activated may delete the picker, so the pointer is checked after the
            // emit.
            QPointer<SegmentedControl> self(this);
            Q_EMIT activated(i);
            // The owner may keep the old choice: the segments show what it holds.
            if (self)
                setSelectedIndex(m_selected);
        });
    }
    // Starts with nothing selected. This also gives segment 0 the tab stop.
    setSelectedIndex(std::nullopt);
}

void SegmentedControl::setSelectedIndex(std::optional<int> index)
{
    m_selected = index;
    for (int i = 0; i < int(m_segments.size()); ++i) {
        QAbstractButton* segment = m_segments[std::size_t(i)];
        // An empty optional never equals any index, so no segment counts as selected.
        const bool selected = index == i;
        if (segment->isChecked() != selected) {
            // An exclusive button keeps its check; nothing selected must let the last one go.
            segment->setAutoExclusive(false);
            segment->setChecked(selected);
            segment->setAutoExclusive(true);
        }
        // Tab enters and leaves the picker in one step, at its selected segment.
        segment->setFocusPolicy(i == index.value_or(0) ? Qt::TabFocus : Qt::NoFocus);
    }
    update();
}

QAbstractButton* SegmentedControl::segment(int index) const
{
    // Out-of-range indices throw, because vector::at checks them.
    return m_segments.at(std::size_t(index));
}

QRect SegmentedControl::segmentRect(int index) const
{
    // At least 1, so an empty label list does not divide by zero.
    const int count = std::max<int>(1, int(m_labels.size()));
    const int left = width() * index / count;
    // Integer division spreads the remainder across segments. A width of 100 with 3 labels gives
    // 0–33, 33–66 and 66–100, which are widths of 33, 33 and 34.
    const int right = width() * (index + 1) / count;
    return {left, 0, right - left, height};
}

QSize SegmentedControl::sizeHint() const
{
    int widest = 0;
    for (const QString& label : m_labels)
        widest = std::max(widest, fontMetrics().horizontalAdvance(label));
    // Every segment gets the widest label plus 20 pixels, so all segments are equally wide.
    return {int(m_labels.size()) * (widest + 20), height};
}

void SegmentedControl::resizeEvent(QResizeEvent*)
{
    for (int i = 0; i < int(m_segments.size()); ++i)
        m_segments[std::size_t(i)]->setGeometry(segmentRect(i));
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(NotchStyle::border(), 1));
    painter.setBrush(NotchStyle::white(0.07));
    painter.drawRoundedRect(box, 6, 6);
    for (int i = 0; i < int(m_labels.size()); ++i) {
        const QRect segment = segmentRect(i);
        const bool selected = m_selected == i;
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(NotchStyle::white(0.24));
            // The selection is a rounder fill, inset 1.5 pixels inside the outer border.
            painter.drawRoundedRect(QRectF(segment).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
        } else if (i > 0 && m_selected != i - 1) {
            painter.setPen(QPen(NotchStyle::white(0.14), 1));
            painter.drawLine(QPointF(segment.left() + 0.5, 5), QPointF(segment.left() + 0.5, height - 5));
        }
        painter.setPen(NotchStyle::white(selected ? 1.0 : 0.75));
        painter.setFont(font());
        painter.drawText(segment, Qt::AlignCenter, m_labels[i]);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    // Disabled pickers and other mouse buttons select nothing.
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < int(m_labels.size()); ++i) {
        // Segment rectangles abut without overlapping, so each point matches at most one segment.
        if (segmentRect(i).contains(event->position().toPoint())) {
            // The segment's own click, as keys and assistive tools make it.
            m_segments[std::size_t(i)]->click();
            return;
        }
    }
}

// --- CompactPermissionButton

CompactPermissionButton::CompactPermissionButton(const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(title);
    setAccessibleName(title);
    setFont(Fonts::system(11, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CompactPermissionButton::sizeHint() const
{
    // The width is the label plus 10 pixels of padding on each side, and 11 more for a symbol and
    // 4 for the gap after it.
    int width = fontMetrics().horizontalAdvance(text()) + 20;
    if (!m_symbol.isEmpty())
        width += 11 + 4;
    return {width, 28};
}

void CompactPermissionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The whole button, border included, dims to 65 % while it is held.
    painter.setOpacity(isDown() ? 0.65 : 1.0);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = ContinuousCorners::roundedRect(box, 7);
    painter.fillPath(shape, NotchStyle::subtle());
    painter.setPen(QPen(NotchStyle::border(), 1));
    painter.drawPath(shape);
    const QColor foreground = NotchStyle::white(0.88);
    int x = 10;
    if (!m_symbol.isEmpty()) {
        // The symbol sits in an 11-pixel column that spans the full height, so it lines up
        // vertically with the text.
        Symbols::paint(painter, QRectF(x, 0, 11, height()), m_symbol, 11, foreground);
        x += 11 + 4;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    // The text box ends 10 pixels before the right edge.
    painter.drawText(QRect(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus())
        NotchStyle::paintFocusRing(painter, QRectF(rect()), 7);
}

// --- SettingsSlider

SettingsSlider::SettingsSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent), AccessibleControl(this, AccessibleRole::slider)
{
    setFocusPolicy(Qt::TabFocus);
}

void SettingsSlider::paintEvent(QPaintEvent* event)
{
    // The style draws the slider first. The focus ring is added over it only while it has focus.
    QSlider::paintEvent(event);
    if (!hasFocus())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Asks the style where the handle is, so the ring follows the handle's position. A radius of
    // half the handle's height plus 1 rounds the ring to the handle's ends.
    const QRectF handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    QPainter painter(this);
    NotchStyle::paintFocusRing(painter, handle.adjusted(-1, -1, 1, 1), handle.height() / 2 + 1);
}

void SettingsSlider::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event propagates to the parent widget, so the page scrolls instead of the
    // slider moving.
    event->ignore();
}

}  // namespace corvalume
