/*
 * Converts window-list frames into the y-up screen space, picks the screen that shows most of a
 * window, and places the capture card over that window inside a visible frame. Both screenIndex
 * and previewFrame flip the source frame through appKitFrame before comparing it with screen
 * rectangles.
 */
#include "Presentation/CaptureCardGeometry.h"

#include <algorithm>
#include <cmath>

namespace corvalume::CaptureCardGeometry {

bool isUsable(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height()) && rect.width() > 0 && rect.height() > 0;
}

QRectF appKitFrame(const QRectF& cgFrame, double mainDisplayTop)
{
    // Flips y by measuring the window's bottom edge (top-down y + height) from the primary top:
    // frame (10, 100, 200, 50) with a top of 900 gives y = 750.
    return {cgFrame.x(), mainDisplayTop - (cgFrame.y() + cgFrame.height()), cgFrame.width(), cgFrame.height()};
}

std::optional<int> screenIndex(const std::optional<QRectF>& cgFrame, const std::vector<QRectF>& screens,
                               double mainDisplayTop, int fallbackIndex)
{
    if (screens.empty())
        return std::nullopt;
    // screens is not empty here, so index 0 is always valid.
    const int fallback = fallbackIndex >= 0 && std::size_t(fallbackIndex) < screens.size() ? fallbackIndex : 0;
    if (!cgFrame || !isUsable(*cgFrame))
        return fallback;

    const QRectF window = appKitFrame(*cgFrame, mainDisplayTop);
    int best = fallback;
    double bestArea = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const QRectF& screen = screens[i];
        const double left = std::max(screen.x(), window.x());
        const double right = std::min(screen.x() + screen.width(), window.x() + window.width());
        const double bottom = std::max(screen.y(), window.y());
        const double top = std::min(screen.y() + screen.height(), window.y() + window.height());
        // A screen the window misses or only touches is skipped, so a window off every screen
        // keeps the fallback.
        if (!(right > left) || !(top > bottom))
            continue;
        const double area = (right - left) * (top - bottom);
        // Strictly greater, so on equal areas the earlier screen stays.
        if (bestArea < area) {
            best = int(i);
            bestArea = area;
        }
    }
    return best;
}

QRectF previewFrame(QSizeF size, const std::optional<QRectF>& sourceCGFrame, const QRectF& visibleFrame,
                    double mainDisplayTop, double inset)
{
    const QRectF& v = visibleFrame;
    // The inset is capped at half the shorter side, so area a never gets a negative size.
    const double e = std::max(0.0, std::min(inset, std::min(v.width(), v.height()) / 2));
    const QRectF a(v.x() + e, v.y() + e, v.width() - 2 * e, v.height() - 2 * e);

    const double w0 = std::max(0.0, size.width());
    const double h0 = std::max(0.0, size.height());
    const double scaleX = w0 > 0 ? a.width() / w0 : 1;
    const double scaleY = h0 > 0 ? a.height() / h0 : 1;
    // The scale never exceeds 1, so the card only shrinks: 400×300 into a 200×300 area gives
    // min(1, 0.5, 1) = 0.5, or 200×150.
    const double scale = std::min({1.0, scaleX, scaleY});
    const double w = w0 * scale;
    const double h = h0 * scale;

    const QPointF centre = sourceCGFrame && isUsable(*sourceCGFrame)
        ? appKitFrame(*sourceCGFrame, mainDisplayTop).center()
        : v.center();
    // Centres the card on the window, then pushes it inside a; after the scaling it fits, so both
    // bounds can hold.
    const double x = std::min(std::max(centre.x() - w / 2, a.x()), a.x() + a.width() - w);
    const double y = std::min(std::max(centre.y() - h / 2, a.y()), a.y() + a.height() - h);
    return {x, y, w, h};
}

}  // namespace corvalume::CaptureCardGeometry
