#pragma once

#include <QSizeF>
#include <QString>

namespace corvalume {

// Every size, opacity and offset of the notch's root view as a plain function of the panel's expansion
// progress p (0 collapsed ... 1 expanded) and the store's notch size, so the morph between the collapsed
// strip and the expanded page follows the panel's spring frame by frame.
namespace NotchRootMorph {

inline constexpr double minimumStripHeight = 32;
inline constexpr double collapsedWingWidth = 16;
inline constexpr double expandedWingWidth = 40;
inline constexpr double contentFadeStart = 0.12;
inline constexpr double contentSlide = 8;

// max(notch height, 32).
double stripHeight(double notchHeight);
// 0 until p passes 0.12, then linear to 1 at p = 1.
double contentOpacity(double p);
// 16 collapsed, 40 expanded.
double stripWingWidth(double p);
// Both wings and the notch gap between them.
double stripWidth(double notchWidth, double p);
// The expanded layer always has the full size of the page, less the strip.
QSizeF expandedLayerSize(const QSizeF& expandedSize, double stripHeight);
// From the panel's top edge: right under the strip at p = 1, 8 higher while it fades in.
double expandedLayerOffset(double stripHeight, double p);
double statusDotDiameter(double p);
double spinnerScale(double p);

// What the collapsed strip says about itself.
QString stripAccessibleName(bool expanded);
QString stripToolTip(bool expanded, const QString& captureHintHelp);

}  // namespace NotchRootMorph

}  // namespace corvalume
