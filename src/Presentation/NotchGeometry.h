#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace corvalume {

// One screen as the notch logic sees it. Frames are in the bottom-left-origin, y-up space of the primary
// screen (ScreenSpace converts), so a rectangle's top edge is y + height.
struct NotchScreen {
    QString name;      // the output's name, such as "eDP-1" or "HDMI-2"
    QRectF frame;
    bool isPrimary = false;
    // What a screen with a camera housing reports: the top inset and the widths of the two areas beside
    // the housing. Linux screens have none, so the notch is the fallback area at the top centre.
    double safeAreaTop = 0;
    std::optional<double> leftAreaWidth;
    std::optional<double> rightAreaWidth;
};

// Where the notch is and where a window must stand to hang from it. Pure functions, no state.
namespace NotchGeometry {

inline constexpr double fallbackNotchWidth = 190;
inline constexpr double minimumNotchHeight = 28;
inline constexpr double minimumMeasuredWidth = 140;
inline constexpr double measuredWidthAllowance = 4;

// A built-in panel, known by its connector: eDP, LVDS or DSI.
bool isBuiltIn(const QString& outputName);

// The screen the app draws on: the first built-in panel, else the primary screen, else the first screen;
// absent without screens.
std::optional<std::size_t> preferredScreen(const std::vector<NotchScreen>& screens);

// The notch of a screen with frame `frame`, top inset `safeAreaTop` and the widths of the areas left and
// right of the camera housing (either may be absent). Its top edge is always the screen's top edge.
QRectF notchRect(const QRectF& frame, double safeAreaTop, std::optional<double> leftAreaWidth,
                 std::optional<double> rightAreaWidth);
QRectF notchRect(const NotchScreen& screen);
QSizeF dimensions(const NotchScreen& screen);

// A window of `size` centred on `anchor` with its top edge on the anchor's top edge.
QRectF frameAnchoredTo(const QRectF& anchor, const QSizeF& size);
// A window of `size` hanging from the notch of `screen`.
QRectF frame(const NotchScreen& screen, const QSizeF& size);

}  // namespace NotchGeometry

}  // namespace corvalume
