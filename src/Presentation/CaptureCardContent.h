#pragma once

#include "Models/CaptureResult.h"

#include <QFontMetricsF>
#include <QPointF>
#include <QString>

// What the floating capture card shows, computed from the capture and two facts of the store, so the
// view only draws it.
namespace corvalume {

struct CaptureCardContent {
    // The footer's status: the capture is still being read, the card will fly to the shelf by itself, or
    // the user is invited to drag it.
    enum class Status { progress, moving, dragHint };

    QString appName;
    QString windowLine;  // the window title, or "Captured window" when it is empty
    bool hasScreenshot = false;
    Status status = Status::dragHint;
    QString statusText;
    // Dragging the screenshot and "Add to shelf" both wait for the capture to finish.
    bool isDragEnabled = false;
    bool isAddEnabled = false;
    double addOpacity = 1;  // "Add to shelf" is dimmed while disabled
    QString previewAccessibleName;

    static CaptureCardContent make(const CaptureResult& capture, bool isCapturing, bool autoCollectCaptures);
};

// The header's lines hold one line each: line breaks and tabs become spaces, and a text wider than
// `width` is cut at its end with an ellipsis ("…") so that the whole result fits.
QString elideCardLine(const QString& text, const QFontMetricsF& metrics, double width);

// A press turns into a drag once the pointer is this far (or farther) from where it went down.
inline constexpr double cardDragThreshold = 3;
bool reachesCardDragThreshold(QPointF pressed, QPointF current);

}  // namespace corvalume
