/*
 * Puts the live card view and the transition canvas into one CaptureCardPanel and drives that
 * window on the controller's behalf. Frames arrive in y-up screen space and are turned into Qt
 * window geometry through ScreenSpace. Whether the panel shows depends on the ordered flag, the
 * alpha and whether a compositor runs. Without a compositor the opacity stays at 1 and, on X11, a
 * rounded mask gives the window its corners. Decoded pictures are cached for a single capture id
 * and replaced when another id is asked for.
 */
#include "Windows/CaptureCardWindow.h"

#include "Support/ScreenSpace.h"
#include "Support/ScreenshotImage.h"
#include "Views/CaptureCardTransitionView.h"
#include "Views/CaptureCardView.h"
#include "Views/CaptureDragImageView.h"
#include "Views/ContinuousCorners.h"
#include "Windows/CaptureCardPanel.h"

#include <QDrag>
#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace corvalume {

namespace {

// Corner radius of the X11 mask while the live card is shown.
constexpr double liveRadius = 16;

}  // namespace

// An absent isCompositing counts as no compositor, so the mask and the alpha-based hiding are
// used.
CaptureCardWindow::CaptureCardWindow(CaptureStore& store, std::function<bool()> isCompositing,
                                     std::unique_ptr<CaptureDragSlideBack> slideBack)
    : m_isCompositing(isCompositing ? std::move(isCompositing) : [] { return false; })
    , m_slideBack(std::move(slideBack))
    , m_live(new CaptureCardView(store))
    , m_canvas(new CaptureCardTransitionView)
    , m_panel(std::make_unique<CaptureCardPanel>(m_live, m_canvas))
{
    m_panel->onEscape = [this] {
        if (onEscape)
            onEscape();
    };
    // execDrag is read when each drag starts, so assigning it after construction still takes
    // effect; while it is empty, QDrag::exec runs the drag.
    m_live->dragView().execDrag = [this](QDrag& drag, Qt::DropActions actions, Qt::DropAction defaultAction) {
        return execDrag ? execDrag(drag, actions, defaultAction) : drag.exec(actions, defaultAction);
    };
    if (m_slideBack) {
        // The lambda holds a raw pointer that m_slideBack owns. Without a slideBack object the
        // drag view's slideBack hook is left untouched.
        m_live->dragView().slideBack = [slide = m_slideBack.get()](const QPixmap& image, const QRectF& from,
                                                                   const QRectF& to, std::function<void()> done) {
            slide->slide(image, from, to, std::move(done));
        };
    }
}

CaptureCardWindow::~CaptureCardWindow() = default;

// The screen size grows per dimension to the largest physical screen. For example, 1920x1080 at
// ratio 1 and 1440x900 at ratio 2 give 2880x1800. The card size uses the highest ratio, which
// starts at 1 and so is never lower.
CapturePictureSizes CaptureCardWindow::pictureSizes()
{
    CapturePictureSizes sizes;
    const QList<QScreen*> screens = QGuiApplication::screens();
    qreal ratio = 1;
    for (const QScreen* screen : screens) {
        ratio = std::max(ratio, screen->devicePixelRatio());
        sizes.screen = sizes.screen.expandedTo((QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize());
    }
    sizes.card = (QSizeF(CaptureCardView::cardSize) * ratio).toSize();
    return sizes;
}

void CaptureCardWindow::setPictures(const QUuid& id, const CapturePictures& pictures)
{
    m_picturesID = id;
    m_pictures = pictures;
}

const CapturePictures& CaptureCardWindow::picturesFor(const QUuid& id, const std::optional<QByteArray>& png)
{
    // On a different id the cache is rebuilt: the PNG is decoded bounded by the card's size at
    // this panel's pixel ratio, and the window picture stays empty. With no PNG both pictures are
    // null.
    if (m_picturesID != id) {
        m_picturesID = id;
        const QSize bound = (QSizeF(CaptureCardView::cardSize) * m_panel->devicePixelRatioF()).toSize();
        m_pictures = {png ? ScreenshotImage::decode(*png, bound) : QImage(), QImage()};
    }
    return m_pictures;
}

void CaptureCardWindow::setLiveContent(const CaptureResult& capture, std::function<void()> onDragBegan,
                                       std::function<void(bool)> onDragEnded)
{
    m_live->setCapture(capture, picturesFor(capture.id, capture.pngData).card, std::move(onDragBegan),
                       std::move(onDragEnded));
}

bool CaptureCardWindow::hasLiveContent() const
{
    return m_live->capture().has_value();
}

void CaptureCardWindow::showLiveContent()
{
    m_panel->showLive();
    updateShape();
}

void CaptureCardWindow::showTransition()
{
    m_panel->showTransition();
    updateShape();
}

bool CaptureCardWindow::isShowingLiveContent() const
{
    return m_panel->isShowingLive();
}

void CaptureCardWindow::snapshotLiveContent(QSizeF size)
{
    m_canvas->setCardImage(CaptureCardTransitionView::snapshot(*m_live, size));
}

bool CaptureCardWindow::setTransitionScreenshot(const QUuid& id, const std::optional<QByteArray>& png)
{
    const CapturePictures& pictures = picturesFor(id, png);
    // The window-sized picture is preferred, and the card-sized one is used when the capture has
    // no window picture.
    const QImage& image = pictures.window.isNull() ? pictures.card : pictures.window;
    m_canvas->setScreenshot(image);
    return !image.isNull();
}

void CaptureCardWindow::setTransitionStyle(CaptureCardTransition::Style style)
{
    m_canvas->setStyle(style);
    // The landing starts at the card's size: the card's picture serves, and the window's is let go.
    if (style == CaptureCardTransition::Style::landing && !m_pictures.window.isNull()
        && m_canvas->screenshot().cacheKey() == m_pictures.window.cacheKey()) {
        m_canvas->setScreenshot(m_pictures.card);
        m_pictures.window = QImage();
    }
}

void CaptureCardWindow::setTransitionProgress(double progress)
{
    m_canvas->setProgress(progress);
    updateShape();
}

void CaptureCardWindow::setTransitionFlash(double flash)
{
    m_canvas->setFlash(flash);
}

void CaptureCardWindow::setFrame(const QRectF& frame)
{
    m_frame = frame;
    // Setting the geometry only when it changes avoids redundant move and resize work on every
    // animation frame.
    const QRect geometry = ScreenSpace::current().toQtWindow(frame);
    if (m_panel->geometry() != geometry)
        m_panel->setGeometry(geometry);
    updateShape();
    // Each frame of a flight is on screen before the next one is computed.
    if (m_panel->isVisible() && !m_panel->isShowingLive())
        m_panel->repaint();
}

void CaptureCardWindow::setAlpha(double alpha)
{
    // A fade-out is any drop below 1. For example, going from 1 to 0.6 sets the flag, and going
    // from 0.6 to 0.8 clears it.
    m_fadingOut = alpha < m_alpha && alpha < 1;
    m_alpha = alpha;
    // Without a compositor, opacity is pinned to 1 and updateVisibility decides instead.
    if (m_isCompositing())
        m_panel->setWindowOpacity(std::clamp(alpha, 0.0, 1.0));
    else
        m_panel->setWindowOpacity(1);
    updateVisibility();
}

void CaptureCardWindow::setIgnoresMouse(bool ignores)
{
    m_panel->setIgnoresMouse(ignores);
}

void CaptureCardWindow::orderFront()
{
    m_ordered = true;
    updateVisibility();
    if (m_panel->isVisible())
        m_panel->raise();
}

void CaptureCardWindow::orderOut()
{
    m_ordered = false;
    hidePanel();
}

void CaptureCardWindow::hidePanel()
{
    // Checked before hide(), because after hiding the panel is no longer visible or active.
    const bool hadKeyboard = m_panel->isVisible() && m_panel->isActiveWindow();
    m_panel->hide();
    if (hadKeyboard && returnKeyboardFocus)
        returnKeyboardFocus();
}

void CaptureCardWindow::updateVisibility()
{
    // Without a compositor there is no window opacity: a fade-in is over at once, a fade-out too.
    const bool shown = m_ordered && (m_isCompositing() || (m_alpha > 0 && !m_fadingOut));
    if (shown && !m_panel->isVisible()) {
        m_panel->show();
        m_panel->raise();
    } else if (!shown && m_panel->isVisible()) {
        hidePanel();
    }
}

void CaptureCardWindow::updateShape()
{
    if (m_isCompositing()) {
        // The mask is cleared only when one is set, in case the compositor appeared after a mask
        // was applied.
        if (!m_panel->mask().isEmpty())
            m_panel->clearMask();
        return;
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;  // only X11 shapes windows
    const QRectF bounds(QPointF(), m_panel->size());
    const double radius = m_panel->isShowingLive()
        ? liveRadius
        : CaptureCardTransition::cornerRadius(m_canvas->style(), m_canvas->progress());
    // The radius is capped at half the shorter side: bounds of 20x10 with a radius of 16 use 5.
    const double limited = std::min(radius, std::min(bounds.width(), bounds.height()) / 2);
    m_panel->setMask(QRegion(ContinuousCorners::roundedRect(bounds, limited).toFillPolygon().toPolygon()));
}

}  // namespace corvalume
