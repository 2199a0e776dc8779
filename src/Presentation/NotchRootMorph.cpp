/*
 * Computes the root view's morph values as stateless functions of p, each linear in p. Only the
 * content opacity is clamped, so a p outside 0...1 extrapolates the others.
 */
#include "Presentation/NotchRootMorph.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalume::NotchRootMorph {

double stripHeight(double notchHeight)
{
    return std::max(notchHeight, minimumStripHeight);
}

double contentOpacity(double p)
{
    // Example: p = 0.56 gives (0.56 − 0.12) / 0.88 = 0.5.
    return std::max(0.0, std::min(1.0, (p - contentFadeStart) / (1 - contentFadeStart)));
}

double stripWingWidth(double p)
{
    return collapsedWingWidth + (expandedWingWidth - collapsedWingWidth) * p;
}

double stripWidth(double notchWidth, double p)
{
    return notchWidth + 2 * stripWingWidth(p);
}

QSizeF expandedLayerSize(const QSizeF& expandedSize, double stripHeight)
{
    return QSizeF(expandedSize.width(), expandedSize.height() - stripHeight);
}

double expandedLayerOffset(double stripHeight, double p)
{
    // p = 0 puts the layer 8 above the strip's bottom edge; p = 1 puts it at the edge.
    return stripHeight - contentSlide * (1 - p);
}

double statusDotDiameter(double p)
{
    // Grows from 4 to 5 as p goes from 0 to 1.
    return 4 + p;
}

double spinnerScale(double p)
{
    // From 0.55 collapsed to 0.7 expanded.
    return 0.55 + 0.15 * p;
}

QString stripAccessibleName(bool expanded)
{
    return expanded ? u"Collapse Corvalume"_s : u"Open Corvalume"_s;
}

QString stripToolTip(bool expanded, const QString& captureHintHelp)
{
    return expanded ? u"Collapse"_s : u"Open shot shelf · "_s + captureHintHelp;
}

}  // namespace corvalume::NotchRootMorph
