/*
 * Places the notch at a screen's top centre, or between the camera housing's side areas when the
 * screen reports them, and hangs windows from it. Every overload ends in notchRect(frame, …) and
 * frameAnchoredTo.
 */
#include "Presentation/NotchGeometry.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalume::NotchGeometry {

bool isBuiltIn(const QString& outputName)
{
    // The prefix match ignores case, so both "eDP-1" and "edp1" count.
    for (const QLatin1StringView prefix : {"eDP"_L1, "LVDS"_L1, "DSI"_L1}) {
        if (outputName.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::optional<std::size_t> preferredScreen(const std::vector<NotchScreen>& screens)
{
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (isBuiltIn(screens[i].name))
            return i;
    }
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (screens[i].isPrimary)
            return i;
    }
    if (!screens.empty())
        return 0;
    return std::nullopt;
}

QRectF notchRect(const QRectF& frame, double safeAreaTop, std::optional<double> leftAreaWidth,
                 std::optional<double> rightAreaWidth)
{
    double centreX = frame.x() + frame.width() / 2;
    double width = fallbackNotchWidth;
    // Without a top inset the height is 28; an inset of 37 gives 37.
    const double height = safeAreaTop > 0 ? std::max(minimumNotchHeight, safeAreaTop) : minimumNotchHeight;
    // The side widths are used only when both are present, non-negative and leave a gap; otherwise
    // the 190-point fallback stays centred.
    if (safeAreaTop > 0 && leftAreaWidth && rightAreaWidth && *leftAreaWidth >= 0 && *rightAreaWidth >= 0
        && *leftAreaWidth + *rightAreaWidth < frame.width()) {
        const double gap = frame.width() - *leftAreaWidth - *rightAreaWidth;
        centreX = frame.x() + *leftAreaWidth + gap / 2;
        // A frame width of 1512 with sides of 660 and 660 leaves a gap of 192, centred at x + 756,
        // with a width of 196.
        width = std::max(minimumMeasuredWidth, gap + measuredWidthAllowance);
    }
    // In the y-up space, y + height is the top edge, so the notch hangs down from it.
    const double top = frame.y() + frame.height();
    return QRectF(centreX - width / 2, top - height, width, height);
}

QRectF notchRect(const NotchScreen& screen)
{
    return notchRect(screen.frame, screen.safeAreaTop, screen.leftAreaWidth, screen.rightAreaWidth);
}

QSizeF dimensions(const NotchScreen& screen)
{
    return notchRect(screen).size();
}

QRectF frameAnchoredTo(const QRectF& anchor, const QSizeF& size)
{
    const double centreX = anchor.x() + anchor.width() / 2;
    const double top = anchor.y() + anchor.height();
    return QRectF(centreX - size.width() / 2, top - size.height(), size.width(), size.height());
}

QRectF frame(const NotchScreen& screen, const QSizeF& size)
{
    return frameAnchoredTo(notchRect(screen), size);
}

}  // namespace corvalume::NotchGeometry
