/*
 * Lays out and paints the notch panel. NotchRootView fills the notch-shaped surface in black and
 * places three children: the expanded layer holding the current page, the strip (with the mascot
 * in its left wing) and the grabber. relayout recomputes every geometry, opacity and mask from the
 * presentation's progress and size and from the store; it runs on their signals and on resize.
 * refreshStrip updates the strip's texts, the mascot's pose and camera, and the ticker when
 * capture state changes. The ticker is started while the mascot animates or a capture runs, and
 * the spinner reads the frame clock on each repaint.
 */
#include "Views/NotchRootView.h"

#include "Presentation/NotchPresentation.h"
#include "Presentation/NotchRootMorph.h"
#include "Stores/CaptureStore.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Views/NotchStyle.h"
#include "Views/NotchSurface.h"
#include "Views/PhotographerMascotView.h"
#include "Views/SafeText.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace corvalume {

namespace {

// The grabber under the expanded page; drawing only.
class GrabberView final : public QWidget, public AccessibleControl {
public:
    explicit GrabberView(QWidget* parent) : QWidget(parent), AccessibleControl(this, AccessibleRole::ignored) {}
    // Set by relayout to the content opacity; at 0 or below, paintEvent draws nothing.
    double opacity = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (opacity <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.15f));
        // A radius of 1.5 is half the 3-pixel height, so both ends come out fully round.
        painter.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
    }
};

constexpr double grabberWidth = 32;
constexpr double grabberHeight = 3;
constexpr double grabberBottomPadding = 6;
// The capture spinner's size before its scale (a small control).
constexpr double spinnerSize = 16;

}  // namespace

NotchRootView::NotchRootView(CaptureStore& store, NotchPresentation& presentation, FrameClock& clock,
                             FrameTicker& ticker, MotionPreference& motion, QWidget* parent)
    : QWidget(parent), m_store(store), m_presentation(presentation), m_clock(clock), m_ticker(ticker)
{
    // With no system background and translucency, only the black surface path is painted, and the
    // rest of the widget stays see-through.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);

    m_layer = new QWidget(this);
    auto* layerLayout = new QVBoxLayout(m_layer);
    layerLayout->setContentsMargins(0, 0, 0, 0);
    // The opacity effect fades the whole page as one; relayout sets its value.
    m_layer->setGraphicsEffect(new QGraphicsOpacityEffect(m_layer));
    // Must come after m_layer exists, because setExpandedContent adds to the layer's layout.
    // m_content is still null here, so nothing is deleted.
    setExpandedContent(new QWidget);  // a plain page until the real pages are set

    // Created after the layer, so the strip is stacked above it. The mascot is a child of the
    // strip and moves with it.
    m_strip = new NotchStripView(*this, store, clock);
    m_mascot = new PhotographerMascotView(clock, motion, m_strip);
    m_grabber = new GrabberView(this);
    // Clicks pass through the grabber to whatever lies under it.
    m_grabber->setAttribute(Qt::WA_TransparentForMouseEvents);

    const auto relayoutSlot = [this] { relayout(); };
    connect(&presentation, &NotchPresentation::progressChanged, this, relayoutSlot);
    connect(&presentation, &NotchPresentation::sizeChanged, this, relayoutSlot);
    // isExpandedChanged is connected here and again in the next loop, so it both relays out and
    // refreshes the strip.
    for (const auto signal : {&CaptureStore::pageChanged, &CaptureStore::isExpandedChanged,
                              &CaptureStore::notchHeightChanged, &CaptureStore::notchWidthChanged})
        connect(&store, signal, this, relayoutSlot);
    const auto stripSlot = [this] { refreshStrip(); };
    for (const auto signal :
         {&CaptureStore::isCapturingChanged, &CaptureStore::pendingCaptureChanged,
          &CaptureStore::isLandingCaptureChanged, &CaptureStore::captureShutterSoundChanged,
          &CaptureStore::accessibilityGrantedChanged, &CaptureStore::screenRecordingGrantedChanged,
          &CaptureStore::captureHintsChanged, &CaptureStore::isExpandedChanged})
        connect(&store, signal, this, stripSlot);
    connect(m_mascot, &PhotographerMascotView::animationStarted, this, [this] { updateTicker(); });
    // The ticker is held by reference, not owned; the destructor stops it and clears this callback
    // so it no longer points at this view.
    m_ticker.onFrame = [this] { frame(); };

    // Both run once at construction so the first paint shows the current state without waiting for
    // a signal.
    refreshStrip();
    relayout();
}

NotchRootView::~NotchRootView()
{
    m_ticker.stop();
    m_ticker.onFrame = {};
}

void NotchRootView::setExpandedContent(QWidget* content)
{
    // Setting the same page again does nothing. Otherwise the old page is deleted even when the
    // new one is null, which leaves the layer empty.
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (content)
        m_layer->layout()->addWidget(content);
}

double NotchRootView::expandedLayerOpacity() const
{
    return NotchRootMorph::contentOpacity(m_presentation.progress());
}

QRectF NotchRootView::surfaceRect() const
{
    const QSizeF size = m_presentation.size();
    // Centres the presentation's size horizontally at the top: a 600-wide view with a 440-wide
    // surface gives x = 80.
    return QRectF((width() - size.width()) / 2, 0, size.width(), size.height());
}

void NotchRootView::resizeEvent(QResizeEvent*)
{
    relayout();
}

void NotchRootView::relayout()
{
    const double p = m_presentation.progress();
    const QRectF surface = surfaceRect();
    const double strip = NotchRootMorph::stripHeight(m_store.notchHeight());
    const double opacity = NotchRootMorph::contentOpacity(p);

    // The expanded layer: the page's full size, under the strip, fading in and sliding down into place.
    const QSizeF layerSize = NotchRootMorph::expandedLayerSize(NotchStyle::expandedSize(m_store.page()), strip);
    // The layer is centred on the surface, and its top comes from the morph's offset for progress
    // p, so it slides as p changes.
    const QRectF layer(surface.center().x() - layerSize.width() / 2, NotchRootMorph::expandedLayerOffset(strip, p),
                       layerSize.width(), layerSize.height());
    m_layer->setGeometry(layer.toRect());
    static_cast<QGraphicsOpacityEffect*>(m_layer->graphicsEffect())->setOpacity(opacity);
    // Clicks reach the page only while expanded. During a collapse the page can still be visible,
    // because opacity is above 0, but clicks pass through it.
    m_layer->setAttribute(Qt::WA_TransparentForMouseEvents, !m_store.isExpanded());
    m_layer->setVisible(m_store.isExpanded() || opacity > 0);
    // Clipped by the surface while the panel grows or shrinks around it.
    const QPainterPath clip = NotchSurface::path(surface.translated(-m_layer->pos()));
    m_layer->setMask(QRegion(clip.toFillPolygon().toPolygon()));

    // The strip, centred at the top.
    const double wing = NotchRootMorph::stripWingWidth(p);
    const double stripWidth = NotchRootMorph::stripWidth(m_store.notchWidth(), p);
    m_strip->setGeometry(QRectF(surface.center().x() - stripWidth / 2, 0, stripWidth, strip).toRect());
    // The mascot fills the strip's left wing, from the strip's origin, `wing` wide and the strip's
    // height.
    m_mascot->setGeometry(QRectF(0, 0, wing, strip).toRect());
    m_mascot->setExpansion(p);

    auto* grabber = static_cast<GrabberView*>(m_grabber);
    grabber->opacity = opacity;
    grabber->setGeometry(QRectF(surface.center().x() - grabberWidth / 2,
                                surface.bottom() - grabberBottomPadding - grabberHeight, grabberWidth, grabberHeight)
                             .toRect());
    // Raised on every layout so the grabber stays above the expanded layer and the strip.
    grabber->raise();
    update();
}

void NotchRootView::refreshStrip()
{
    const bool expanded = m_store.isExpanded();
    m_strip->setAccessibleName(NotchRootMorph::stripAccessibleName(expanded));
    SafeText::setToolTip(*m_strip, NotchRootMorph::stripToolTip(expanded, m_store.captureHintHelp()));
    m_mascot->setPose(resolvePhotographerPose(m_store.isCapturing(), m_store.pendingCapture().has_value(),
                                              m_store.isLandingCapture()));
    m_mascot->setCamera(m_store.captureShutterSound());
    updateTicker();
    m_strip->update();
}

void NotchRootView::setHoveringMascot(bool hovering)
{
    if (hovering == m_isHoveringMascot)
        return;
    m_isHoveringMascot = hovering;
    m_mascot->setHovered(hovering);
}

void NotchRootView::updateTicker()
{
    // The ticker is needed while the mascot animates or while a capture runs, because the spinner
    // shows during a capture.
    const bool moving = m_mascot->isAnimating() || m_store.isCapturing();
    if (moving && !m_ticker.isRunning())
        m_ticker.start();
    else if (!moving && m_ticker.isRunning())
        m_ticker.stop();
}

void NotchRootView::frame()
{
    // Each tick advances the mascot and repaints the strip for the spinner, then checks whether
    // the ticker is still needed, so it stops on the first frame after the motion ends.
    m_mascot->animate();
    m_strip->update();
    updateTicker();
}

void NotchRootView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the surface path is filled; the rest of the widget is left transparent.
    painter.fillPath(NotchSurface::path(surfaceRect()), Qt::black);
}

// --- Strip

NotchStripView::NotchStripView(NotchRootView& root, CaptureStore& store, FrameClock& clock)
    : QAbstractButton(&root), AccessibleControl(this, AccessibleRole::button), m_root(root), m_store(store),
      m_clock(clock)
{
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // A click anywhere on the strip toggles expansion in the store, and the store's signals then
    // drive relayout and refreshStrip.
    connect(this, &QAbstractButton::clicked, this, [this] { m_store.toggleExpanded(); });
}

bool NotchStripView::showsSpinner() const
{
    return m_store.isCapturing();
}

bool NotchStripView::dotIsAccent() const
{
    // The dot takes the accent only when both grants are held; otherwise it is drawn at 42 %
    // white.
    return m_store.accessibilityGranted() && m_store.screenRecordingGranted();
}

void NotchStripView::paintEvent(QPaintEvent*)
{
    const double p = m_root.m_presentation.progress();
    const double wing = NotchRootMorph::stripWingWidth(p);
    // The dot and the spinner are centred in the right wing: half a wing in from the right edge,
    // halfway down.
    const QPointF centre(width() - wing / 2, height() / 2.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (showsSpinner()) {
        // An indeterminate spinner: twelve spokes, the brightest turning once a second.
        const double scale = NotchRootMorph::spinnerScale(p);
        const double radius = spinnerSize / 2 * scale;
        // The brightest spoke is the current twelfth of a second. At now = 3.26 the fraction is
        // 0.26; times 12 that is 3.12, so spoke 3 leads.
        const int lead = int(std::fmod(m_clock.now(), 1.0) * 12);
        painter.translate(centre);
        for (int i = 0; i < 12; ++i) {
            // age counts the spokes behind the lead, wrapping round. Alpha falls from 1 at age 0
            // to 1 − 11/14 ≈ 0.21 at age 11, so no spoke disappears.
            const int age = (lead - i + 12) % 12;
            QPen pen(QColor::fromRgbF(1, 1, 1, float(1.0 - age / 14.0)), 1.6 * scale);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            // Spoke i points i × 30° clockwise from the top, since y grows downward. Each spoke
            // runs from half the radius out to the full radius.
            const double angle = i * std::numbers::pi / 6;
            const QPointF direction(std::sin(angle), -std::cos(angle));
            painter.drawLine(direction * radius * 0.5, direction * radius);
        }
        return;
    }
    const double diameter = NotchRootMorph::statusDotDiameter(p);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotIsAccent() ? NotchStyle::accent() : QColor::fromRgbF(1, 1, 1, 0.42f));
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

void NotchStripView::enterEvent(QEnterEvent*)
{
    // Any hover over the strip counts as hovering the mascot; setHoveringMascot passes on only
    // real changes.
    m_root.setHoveringMascot(true);
}

void NotchStripView::leaveEvent(QEvent*)
{
    m_root.setHoveringMascot(false);
}

}  // namespace corvalume
