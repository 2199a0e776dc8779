#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

// Where the floating capture card stands. Two spaces meet here: window-list frames (origin at the top left
// of the primary screen, y down) and screen frames (origin at the bottom left of the primary screen, y up,
// so y + height is a rectangle's top edge). Every rectangle returned, and every screen frame given, is in
// the y-up space. `mainDisplayTop` is the y of the primary screen's top edge in that space (0 without
// screens).
namespace corvalume::CaptureCardGeometry {

// The distance the card keeps from the edges of the visible frame.
inline constexpr double defaultInset = 20;

// A window-list rectangle in the y-up space.
QRectF appKitFrame(const QRectF& cgFrame, double mainDisplayTop);

// The screen that shows the largest part of the window (the earlier one on equal areas); `fallbackIndex`
// (0 when it is out of range) when the frame is absent, unusable or on no screen. Absent only when there
// are no screens.
std::optional<int> screenIndex(const std::optional<QRectF>& cgFrame, const std::vector<QRectF>& screens,
                               double mainDisplayTop, int fallbackIndex = 0);

// The card of `size` centred over the window (over the visible frame without a usable window), pushed
// inside the visible frame less the inset, and shrunk uniformly only when it does not fit.
QRectF previewFrame(QSizeF size, const std::optional<QRectF>& sourceCGFrame, const QRectF& visibleFrame,
                    double mainDisplayTop, double inset = defaultInset);

// Finite in every component, with a positive width and height.
bool isUsable(const QRectF& rect);

}  // namespace corvalume::CaptureCardGeometry
