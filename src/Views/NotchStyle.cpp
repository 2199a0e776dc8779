/*
 * Defines the panel's colours and sizes. Fixed colours are function-local statics built on first
 * use and returned by reference, while the helpers return changed copies. collapsedSize and
 * expandedSize turn a measured notch, or a page, into the panel's size.
 */
#include "Views/NotchStyle.h"

#include <QPainter>
#include <QRectF>

#include <algorithm>

namespace corvalume {

namespace {

// A 200 × 24 notch gives a collapsed panel of 236 × 32: the width grows by 36, and the height is
// raised to the 32 minimum.
constexpr double collapsedExtraWidth = 32 + 4;
constexpr double collapsedMinimumHeight = 32;

}  // namespace

const QColor& NotchStyle::accent()
{
    static const QColor colour = QColor::fromRgbF(0.54f, 0.91f, 0.77f);
    return colour;
}

QColor NotchStyle::accent(double alpha)
{
    return withAlpha(accent(), alpha);
}

QColor NotchStyle::withAlpha(QColor colour, double alpha)
{
    // The colour is taken by value, so the caller's colour is left unchanged.
    colour.setAlphaF(float(alpha));
    return colour;
}

QColor NotchStyle::mix(const QColor& a, const QColor& b, double t)
{
    // Each channel is blended linearly, alpha included. At t = 0.5, transparent black and opaque
    // white give 50 % grey at 50 % alpha.
    auto lerp = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

const QColor& NotchStyle::floating()
{
    static const QColor colour = QColor::fromRgbF(0.12f, 0.12f, 0.13f);
    return colour;
}

const QColor& NotchStyle::subtle()
{
    static const QColor colour = QColor::fromRgbF(1, 1, 1, 0.055f);
    return colour;
}

const QColor& NotchStyle::border()
{
    static const QColor colour = QColor::fromRgbF(1, 1, 1, 0.09f);
    return colour;
}

QColor NotchStyle::white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

void NotchStyle::paintFocusRing(QPainter& painter, const QRectF& box, double radius)
{
    QColor ring = accent();
    ring.setAlphaF(0.5f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by 1, half the pen's width, so the 2-pixel stroke lies wholly inside `box`.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

QSizeF NotchStyle::collapsedSize(const QSizeF& notchSize)
{
    return {notchSize.width() + collapsedExtraWidth, std::max(notchSize.height(), collapsedMinimumHeight)};
}

QSizeF NotchStyle::expandedSize(NotchPage page)
{
    switch (page) {
    case NotchPage::shelf:
        return {expandedWidth, 180};
    case NotchPage::settings:
        return {expandedWidth, 440};
    case NotchPage::detail:
        return {expandedWidth, expandedHeight};
    }
    // Reached only for a value outside the listed pages, which gets the detail page's size.
    return {expandedWidth, expandedHeight};
}

}  // namespace corvalume
