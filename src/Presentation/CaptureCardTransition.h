#pragma once

#include <QRectF>
#include <QSizeF>

// The arithmetic of the card's transition view, which cross-fades between the captured screenshot and a
// still of the live card while the card moves.
namespace corvalume::CaptureCardTransition {

// Which opacity and corner-radius curves apply: the card fading in over its entrance, or fading back into
// the screenshot while it lands.
enum class Style { entrance, landing };

// A value that is not finite counts as 0; any other is clamped to 0 … 1.
double clamped(double value);
double smoothstep(double value);

// Opacity of the card still over the screenshot at `progress`.
double cardOpacity(Style style, double progress);
// Corner radius of the whole view at `progress`, before it is limited to half the shorter side.
double cornerRadius(Style style, double progress);

// `image` fitted into `within` keeping its aspect, centred; the null rectangle when the image has no
// finite, positive size.
QRectF fittedRect(QSizeF image, const QRectF& within);

// The dark fill behind the screenshot (white level, opaque) and the flash overlay's opacity at full flash.
inline constexpr double backgroundWhite = 0.055;
inline constexpr double flashOpacity = 0.22;

}  // namespace corvalume::CaptureCardTransition
