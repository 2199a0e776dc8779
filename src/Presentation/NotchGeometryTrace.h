#pragma once

#include "Models/NotchPage.h"
#include "Presentation/NotchMotion.h"

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace corvalume {

// One frame step of the notch panel, as the geometry trace (CORVALUME_GEOMETRY_LOG) writes it.
struct NotchGeometryTraceFrame {
    double time = 0;
    QString reason;
    bool expanded = false;
    NotchPage page = NotchPage::shelf;
    NotchMotion::Sample progress;
    NotchSizeMotion::Sample size;
    QRectF screen;
    QRectF panel;
    std::optional<QRectF> host;  // the content view's frame, when the panel has one
    QSizeF presentation;
};

namespace NotchGeometryTrace {

inline constexpr const char* environmentVariable = "CORVALUME_GEOMETRY_LOG";

// "time=... reason=... expanded=... page=... progress=... velocity=... sizeVelocity=(dx, dy) settled=...
// screen=(x, y, w, h) panel=(x, y, w, h) host=Optional((x, y, w, h))|nil presentation=(w, h)\n", each number
// as traceNumber() writes it. GeometryTrace::append() writes it to the file.
QByteArray line(const NotchGeometryTraceFrame& frame);

}  // namespace NotchGeometryTrace

}  // namespace corvalume
