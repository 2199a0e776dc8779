/*
 * Paints one frame of the card transition from the state the setters store. Style and progress set
 * the card's opacity and corner radius through CaptureCardTransition, and flash adds a white
 * overlay on top. paintEvent draws the whole widget through paintContent, which other painters can
 * also call with their own bounds. snapshot renders any widget at a requested size into an image,
 * resizing the widget for the render and then putting its size back.
 */
#include "Views/CaptureCardTransitionView.h"

#include "Views/ContinuousCorners.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvalume {

namespace {

void drawImage(QPainter& painter, const QImage& image, const QRectF& rect, double opacity)
{
    // Skips zero opacity, empty rectangles and null images. Opacity is reset to 1 afterwards so
    // later drawing is unaffected.
    if (opacity <= 0 || rect.width() <= 0 || rect.height() <= 0 || image.isNull())
        return;
    painter.setOpacity(opacity);
    painter.drawImage(rect, image);
    painter.setOpacity(1);
}

}  // namespace

CaptureCardTransitionView::CaptureCardTransitionView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
}

void CaptureCardTransitionView::setCardImage(const QImage& image)
{
    m_cardImage = image;
    update();
}

void CaptureCardTransitionView::setScreenshot(const QImage& image)
{
    m_screenshot = image;
    update();
}

void CaptureCardTransitionView::setStyle(CaptureCardTransition::Style style)
{
    m_style = style;
    update();
}

void CaptureCardTransitionView::setProgress(double progress)
{
    m_progress = progress;
    update();
}

void CaptureCardTransitionView::setFlash(double flash)
{
    m_flash = flash;
    update();
}

void CaptureCardTransitionView::paintContent(QPainter& painter, const QRectF& bounds) const
{
    using namespace CaptureCardTransition;
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return;
    // Progress is clamped before use, so out-of-range values from an animation still produce a
    // valid frame.
    const double p = clamped(m_progress);
    const double opacity = cardOpacity(m_style, p);
    // The radius is capped at half the shorter side, so bounds of 40 by 30 never get a radius
    // above 15.
    const double radius = std::min(cornerRadius(m_style, p), std::min(bounds.width(), bounds.height()) / 2);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Everything below is clipped to the rounded shape, and the save/restore pair removes the clip
    // afterwards.
    painter.setClipPath(ContinuousCorners::roundedRect(bounds, radius));
    painter.fillRect(bounds, QColor::fromRgbF(backgroundWhite, backgroundWhite, backgroundWhite, 1));
    if (!m_screenshot.isNull())
        drawImage(painter, m_screenshot, fittedRect(m_screenshot.deviceIndependentSize(), bounds), 1);
    if (!m_cardImage.isNull())
        drawImage(painter, m_cardImage, bounds, m_screenshot.isNull() ? 1 : opacity);
    // The clamped flash is scaled by flashOpacity, so a flash of 1 gives an overlay alpha of at
    // most flashOpacity.
    const double flashAlpha = clamped(m_flash) * flashOpacity;
    if (flashAlpha > 0)
        painter.fillRect(bounds, QColor::fromRgbF(1, 1, 1, flashAlpha));
    painter.restore();
}

void CaptureCardTransitionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintContent(painter, rect());
}

QImage CaptureCardTransitionView::snapshot(QWidget& view, QSizeF size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0 || size.height() <= 0)
        return {};
    // toSize rounds, and expandedTo keeps at least 1 by 1, so a requested 0.3 by 10 renders at 1
    // by 10.
    const QSize target = size.toSize().expandedTo(QSize(1, 1));
    const QSize remembered = view.size();
    const bool resized = remembered != target;
    if (resized)
        view.resize(target);
    // Activating the layout gives the children their geometry for the new size before rendering.
    if (view.layout())
        view.layout()->activate();

    const qreal ratio = view.devicePixelRatioF();
    // The image is sized in device pixels and tagged with the ratio. For example, 200 by 100 at
    // ratio 2 gives 400 by 200 pixels that still measure 200 by 100 logically.
    QImage image((QSizeF(target) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the transparent fill wherever the view
    // itself paints nothing.
    view.render(&image, QPoint(), QRegion(QRect(QPoint(), target)), QWidget::DrawChildren);

    // The original size and layout are restored only if the view was resized for the render.
    if (resized) {
        view.resize(remembered);
        if (view.layout())
            view.layout()->activate();
    }
    return image;
}

}  // namespace corvalume
