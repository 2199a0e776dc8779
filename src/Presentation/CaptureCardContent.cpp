/*
 * Turns a capture and two store flags into the card's texts, status and enabled states, and
 * supplies the header-line eliding and the press-to-drag distance test that the view uses.
 */
#include "Presentation/CaptureCardContent.h"

#include "Support/UnicodeText.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

CaptureCardContent CaptureCardContent::make(const CaptureResult& capture, bool isCapturing,
                                            bool autoCollectCaptures)
{
    CaptureCardContent content;
    content.appName = capture.appName;
    content.windowLine = capture.windowTitle.isEmpty() ? u"Captured window"_s : capture.windowTitle;
    content.hasScreenshot = capture.pngData.has_value();
    // Capturing takes precedence over auto-collect, so a card still being read never says it is
    // moving to the shelf.
    if (isCapturing) {
        content.status = Status::progress;
        content.statusText = u"Reading app context\u2026"_s;
    } else if (autoCollectCaptures) {
        content.status = Status::moving;
        content.statusText = u"Moving to shelf\u2026"_s;
    } else {
        content.status = Status::dragHint;
        content.statusText = u"Drag to the notch"_s;
    }
    content.isDragEnabled = !isCapturing;
    content.isAddEnabled = !isCapturing;
    content.addOpacity = isCapturing ? 0.35 : 1;
    content.previewAccessibleName = u"Preview of "_s + capture.appName + u". Drag this capture to the notch shelf."_s;
    return content;
}

QString elideCardLine(const QString& text, const QFontMetricsF& metrics, double width)
{
    const QString line = text::oneLine(text);
    // A line that already fits is returned as is; only a wider one goes through elidedText, with a
    // negative width raised to 0.
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    return metrics.elidedText(line, Qt::ElideRight, std::max(0.0, width));
}

bool reachesCardDragThreshold(QPointF pressed, QPointF current)
{
    const QPointF d = current - pressed;
    // Euclidean distance: a move of (2, 2) is about 2.83 points and stays a press, while (3, 0)
    // reaches exactly 3 and starts the drag.
    return std::hypot(d.x(), d.y()) >= cardDragThreshold;
}

}  // namespace corvalume
