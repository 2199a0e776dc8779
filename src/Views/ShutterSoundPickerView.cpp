/*
 * Builds the shutter-sound picker: a header row with two labels above a row of equal-width tiles,
 * one per shutter sound case. Each tile reads the store's current shutter sound to decide whether
 * it is checked, writes the store and plays a preview on click, and refreshes on the store's
 * change signal, so every tile follows one selection. Hover, lift and press are three eased values
 * driven by a per-tile frame ticker that starts on a state change and stops once all three settle;
 * a reduce-motion change snaps them to their targets. The static tileStyle turns the selection and
 * eased values into the colours, scale, offset and opacity that paintEvent applies.
 */
#include "Views/ShutterSoundPickerView.h"

#include "Platform/MotionPreference.h"
#include "Stores/CaptureStore.h"
#include "Support/EasedValue.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Views/CameraArtwork.h"
#include "Views/CaptureViewParts.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/NotchViewEnvironment.h"
#include "Views/SafeText.h"
#include "Views/SettingsControls.h"
#include "Views/SettingsPageContent.h"
#include "Views/Symbols.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// Room around the tile's frame for its lift, growth and glow.
constexpr int tileMargin = 3;

// One tile: a choice of the picker's row, checked while its sound is the store's. A click, Space, Enter
// or Return selects and previews it; the arrow keys do that for the tile beside it.
class ShutterSoundTile final : public parts::SegmentButton {
public:
    // The accessible name passed here comes from shutterTile(sound, sound), as if this tile were
    // selected; refresh() at the end replaces it with the real one. The height is tileHeight plus
    // the margin on both sides, 94 + 6 = 100.
    ShutterSoundTile(CaptureShutterSound sound, CaptureStore& store, const NotchViewEnvironment& environment,
                     QWidget* parent)
        : parts::SegmentButton(SettingsPageContent::shutterTile(sound, sound).accessibleName,
                               ShutterSoundPickerView::tileHeight + 2 * tileMargin, AccessibleRole::radioButton, parent),
          m_sound(sound),
          m_store(store),
          m_clock(environment.clock),
          m_motion(environment.motion),
          m_ticker(environment.makeTicker())
    {
        setObjectName(u"settings.shutter."_s + sound.id());
        // Clicking the selected tile again keeps it selected.
        setAutoExclusive(true);
        setAttribute(Qt::WA_Hover);
        m_ticker->onFrame = [this] { frame(); };
        // The store is set before the preview is requested, and the tile refreshes at once instead
        // of waiting for the change signal.
        connect(this, &QAbstractButton::clicked, this, [this] {
            m_store.setCaptureShutterSound(m_sound);
            m_store.previewCaptureSound();
            refresh();
        });
        // Every tile listens, so choosing one tile unchecks the others through their own refresh.
        connect(&m_store, &CaptureStore::captureShutterSoundChanged, this, &ShutterSoundTile::refresh);
        // A reduce-motion change jumps all three values to their targets and stops the ticker.
        connect(&m_motion, &MotionPreference::reduceMotionChanged, this, [this] { settle(); });
        connect(this, &QAbstractButton::pressed, this, [this] { animate(); });
        connect(this, &QAbstractButton::released, this, [this] { animate(); });
        refresh();
    }

    ~ShutterSoundTile() override { m_ticker->stop(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // One clock reading is shared by the three eased values so they are sampled at the same
        // instant.
        const double now = m_clock.now();
        const SettingsPageContent::ShutterTile content = SettingsPageContent::shutterTile(m_sound, m_store.captureShutterSound());
        const ShutterSoundPickerView::TileStyle style = ShutterSoundPickerView::tileStyle(
            content.selected, m_hover.value(now), m_lift.value(now), m_press.value(now), m_motion.reduceMotion());

        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame = frameRect();
        // Grows and raises the tile about its frame's centre. Fully lifted, the scale is 1.025 and
        // the offset -1.5: on a 94-high frame that adds about 1.2 per side plus 1.5 up, about 2.7
        // at the top, inside the margin of 3.
        painter.translate(frame.center() + QPointF(0, style.offsetY));
        painter.scale(style.scale, style.scale);
        painter.translate(-frame.center());
        painter.setOpacity(style.opacity);

        const QPainterPath shape = ContinuousCorners::roundedRect(frame, 11);
        if (style.glow) {
            // A soft accent glow, 2 pixels down: a few widening strokes fading out.
            for (int ring = 1; ring <= 4; ++ring) {
                // Four rings with alpha 0.06, 0.045, 0.03 and 0.015 and widths 1.25 to 5; drawn
                // before the fill, which covers their inner half.
                painter.setPen(QPen(NotchStyle::accent(0.06 * (5 - ring) / 4.0), ring * 1.25));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(ContinuousCorners::roundedRect(frame.translated(0, 2), 11));
            }
        }
        painter.fillPath(shape, style.background);
        painter.fillPath(shape, style.accentWash);
        painter.setPen(QPen(style.border, 1));
        // Inset by half a pixel with radius 10.5 so the 1-wide border lies inside the frame on
        // whole pixels.
        painter.drawPath(ContinuousCorners::roundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 10.5));

        // Artwork, short title and family title, centred as one block.
        const QFont shortFont = Fonts::system(11, QFont::DemiBold);
        const QFont familyFont = Fonts::system(7, QFont::Medium, Fonts::Design::standard, 1.2);
        const int shortHeight = QFontMetrics(shortFont).height();
        const int familyHeight = QFontMetrics(familyFont).height();
        // The artwork box is 54 high, with 1-pixel gaps between the lines. If the two text lines
        // measured 14 and 9, the block would be 79 high and start 7.5 below the top of a 94-high
        // frame.
        const double blockHeight = 54 + 1 + shortHeight + 1 + familyHeight;
        double y = frame.top() + (frame.height() - blockHeight) / 2;
        const QRectF artwork(frame.center().x() - 45, y, 90, 54);
        const auto& images = CameraArtwork::images();
        // A missing or null picture falls back to the camera symbol; a present one is scaled to
        // fit the 90 by 54 box, keeping its aspect ratio, and centred in it.
        if (const auto it = images.constFind(m_sound); it != images.constEnd() && !it->isNull()) {
            QSizeF fitted = QSizeF(it->size()).scaled(artwork.size(), Qt::KeepAspectRatio);
            QRectF target(QPointF(0, 0), fitted);
            target.moveCenter(artwork.center());
            painter.drawImage(target, *it);
        } else {
            Symbols::paint(painter, artwork, u"camera", 29, NotchStyle::white(0.65));
        }
        y += 54 + 1;
        painter.setFont(shortFont);
        painter.setPen(content.selected ? QColor(Qt::white) : NotchStyle::white(0.8));
        painter.drawText(QRectF(frame.left(), y, frame.width(), shortHeight), Qt::AlignCenter, content.shortTitle);
        y += shortHeight + 1;
        painter.setFont(familyFont);
        painter.setPen(NotchStyle::white(0.4));
        painter.drawText(QRectF(frame.left(), y, frame.width(), familyHeight), Qt::AlignCenter, content.familyTitle);

        if (style.badge) {
            // A 10 by 10 check badge, 7 in from the frame's top-right corner.
            const QRectF badge(frame.right() - 7 - 10, frame.top() + 7, 10, 10);
            Symbols::paint(painter, badge, u"checkmark.circle.fill", 10, NotchStyle::accent());
        }
        // Only the selected tile takes Tab focus, so in practice the ring appears on that tile.
        if (hasFocus())
            NotchStyle::paintFocusRing(painter, frame, 11);
    }

    bool hitButton(const QPoint& position) const override
    {
        // Clicks in the margin or outside the rounded corners do not press the tile.
        return ContinuousCorners::roundedRect(frameRect(), 11).contains(QPointF(position));
    }

    void enterEvent(QEnterEvent* event) override
    {
        // The flag is set before animate() reads it to choose the targets.
        m_hovering = true;
        animate();
        QAbstractButton::enterEvent(event);
    }

    void leaveEvent(QEvent* event) override
    {
        m_hovering = false;
        animate();
        QAbstractButton::leaveEvent(event);
    }

private:
    QRectF frameRect() const { return QRectF(rect()).adjusted(tileMargin, tileMargin, -tileMargin, -tileMargin); }

    void refresh()
    {
        const SettingsPageContent::ShutterTile content = SettingsPageContent::shutterTile(m_sound, m_store.captureShutterSound());
        setChecked(content.selected);
        // Tab reaches the row at its selected tile.
        setFocusPolicy(content.selected ? Qt::TabFocus : Qt::NoFocus);
        setAccessibleName(content.accessibleName);
        setAccessibleValue(content.accessibleValue);
        SafeText::setToolTip(*this, content.toolTip);
        update();
    }

    // Lift rises only while hovering without a press, so pressing drops the lift as the press
    // value rises. With reduce motion the values jump and the ticker is not started.
    void animate()
    {
        const double now = m_clock.now();
        const bool instant = m_motion.reduceMotion();
        const bool pressed = isDown();
        m_hover.setTarget(m_hovering ? 1 : 0, now, instant);
        m_lift.setTarget(m_hovering && !pressed ? 1 : 0, now, instant);
        m_press.setTarget(pressed ? 1 : 0, now, instant);
        if (!instant)
            m_ticker->start();
        update();
    }

    // Re-setting each current target instantly moves it to its end value.
    void settle()
    {
        const double now = m_clock.now();
        m_hover.setTarget(m_hover.target(), now, true);
        m_lift.setTarget(m_lift.target(), now, true);
        m_press.setTarget(m_press.target(), now, true);
        m_ticker->stop();
        update();
    }

    void frame()
    {
        const double now = m_clock.now();
        // The tile is repainted once more after stopping so the final values are drawn.
        if (m_hover.isSettled(now) && m_lift.isSettled(now) && m_press.isSettled(now))
            m_ticker->stop();
        update();
    }

    CaptureShutterSound m_sound;
    CaptureStore& m_store;
    FrameClock& m_clock;
    MotionPreference& m_motion;
    std::unique_ptr<FrameTicker> m_ticker;
    bool m_hovering = false;
    EasedValue m_hover{0, ShutterSoundPickerView::hoverDuration};
    EasedValue m_lift{0, ShutterSoundPickerView::hoverDuration};
    EasedValue m_press{0, ShutterSoundPickerView::pressDuration};
};

}  // namespace

// A selected tile's colours ignore hover; an unselected one blends by hover, so hover 0.5 gives a
// 4% white background and a 15% white border. Press 1 with no lift gives scale 0.98 and opacity
// 0.8; with reduce motion, scale and offset stay at 1 and 0 but opacity still dims.
ShutterSoundPickerView::TileStyle ShutterSoundPickerView::tileStyle(bool selected, double hover, double lift,
                                                                    double press, bool reduceMotion)
{
    TileStyle style;
    if (selected) {
        style.background = NotchStyle::white(0.075);
        style.accentWash = NotchStyle::accent(0.035);
        style.border = NotchStyle::accent(0.65);
        style.badge = true;
        style.glow = true;
    } else {
        style.background = NotchStyle::mix(NotchStyle::white(0.025), NotchStyle::white(0.055), hover);
        style.accentWash = Qt::transparent;
        style.border = NotchStyle::mix(NotchStyle::white(0.1), NotchStyle::white(0.2), hover);
    }
    style.opacity = 1 - 0.2 * press;
    if (!reduceMotion) {
        style.scale = 1 + 0.025 * lift - 0.02 * press;
        style.offsetY = -1.5 * lift;
    }
    return style;
}

ShutterSoundPickerView::ShutterSoundPickerView(CaptureStore& store, const NotchViewEnvironment& environment,
                                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"settings.shutter"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 5, 0, 0);
    // Tiles carry a margin of 3 on each side, so spacing 7 - 3 leaves 7 visible from the header to
    // the tile frames, and 8 - 6 leaves 8 between frames.
    column->setSpacing(7 - tileMargin);
    auto* header = new QHBoxLayout();
    using SettingsControls::WrappingLabel;
    header->addWidget(new WrappingLabel(u"Shutter"_s, Fonts::system(11, QFont::Medium), NotchStyle::white(0.8), this), 0,
                      Qt::AlignBottom);
    header->addStretch(1);
    header->addWidget(new WrappingLabel(u"Click to hear"_s, Fonts::system(10), NotchStyle::white(0.4), this), 0,
                      Qt::AlignBottom);
    column->addLayout(header);
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(8 - 2 * tileMargin);
    for (CaptureShutterSound sound : CaptureShutterSound::allCases())
        tiles->addWidget(new ShutterSoundTile(sound, store, environment, this), 1);
    column->addLayout(tiles);
}

}  // namespace corvalume
