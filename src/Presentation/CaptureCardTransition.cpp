/*
 * Pure curves for the transition view's cross-fade and corner radius, and the fit of the
 * screenshot inside the view.
 */
#include "Presentation/CaptureCardTransition.h"

#include <algorithm>
#include <cmath>

namespace corvalume::CaptureCardTransition {

double clamped(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::max(0.0, std::min(1.0, value));
}

double smoothstep(double value)
{
    const double c = clamped(value);
    return c * c * (3 - 2 * c);
}

double cardOpacity(Style style, double progress)
{
    const double p = clamped(progress);
    // Landing fades the card out over the first 65 % of the progress; the entrance keeps it hidden
    // until 62 % and fades it in over the rest.
    return style == Style::landing ? 1 - smoothstep(p / 0.65) : smoothstep((p - 0.62) / 0.38);
}

double cornerRadius(Style style, double progress)
{
    const double p = clamped(progress);
    return style == Style::landing ? 16 - 10 * smoothstep(p) : 12 + 4 * p;
}

QRectF fittedRect(QSizeF image, const QRectF& within)
{
    const double w = image.width();
    const double h = image.height();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return {};
    // The smaller ratio keeps the whole image: 200×100 fitted into 100×100 scales by 0.5 to
    // 100×50, centred.
    const double scale = std::min(within.width() / w, within.height() / h);
    const double fw = w * scale;
    const double fh = h * scale;
    return {within.center().x() - fw / 2, within.center().y() - fh / 2, fw, fh};
}

}  // namespace corvalume::CaptureCardTransition
