/*
 * Formats one notch-geometry frame as a single newline-terminated UTF-8 trace line of key=value
 * fields, with numbers written through traceNumber and rectangles as (x, y, width, height).
 */
#include "Presentation/NotchGeometryTrace.h"

#include "Support/TraceNumber.h"

using namespace Qt::StringLiterals;

namespace corvalume::NotchGeometryTrace {

namespace {

QString boolean(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

QString pageName(NotchPage page)
{
    switch (page) {
    case NotchPage::shelf:
        return u"shelf"_s;
    case NotchPage::settings:
        return u"settings"_s;
    case NotchPage::detail:
        return u"detail"_s;
    }
    // Reached only by a value outside NotchPage.
    return u"shelf"_s;
}

QString rect(const QRectF& r)
{
    return u"("_s + traceNumber(r.x()) + u", "_s + traceNumber(r.y()) + u", "_s + traceNumber(r.width()) + u", "_s
        + traceNumber(r.height()) + u")"_s;
}

QString pair(double a, double b)
{
    return u"("_s + traceNumber(a) + u", "_s + traceNumber(b) + u")"_s;
}

}  // namespace

QByteArray line(const NotchGeometryTraceFrame& f)
{
    // The fields come in a fixed order: time, reason, expanded, page, progress, velocity,
    // sizeVelocity, settled, screen, panel, host and presentation.
    const QString text = u"time="_s + traceNumber(f.time) + u" reason="_s + f.reason + u" expanded="_s
        + boolean(f.expanded) + u" page="_s + pageName(f.page) + u" progress="_s + traceNumber(f.progress.progress)
        + u" velocity="_s + traceNumber(f.progress.velocity) + u" sizeVelocity="_s
        + pair(f.size.velocity.x(), f.size.velocity.y()) + u" settled="_s
        + boolean(f.progress.isSettled && f.size.isSettled) + u" screen="_s + rect(f.screen) + u" panel="_s
        + rect(f.panel) + u" host="_s + (f.host ? u"Optional("_s + rect(*f.host) + u")"_s : u"nil"_s)
        + u" presentation="_s + pair(f.presentation.width(), f.presentation.height()) + u"\n"_s;
    return text.toUtf8();
}

}  // namespace corvalume::NotchGeometryTrace
