/*
 * Pure tests behind two of the facts the attention monitor reports about the expanded notch panel.
 */
#include "Presentation/NotchAttention.h"

namespace corvalume::NotchAttention {

bool hasMeaningfulKeyboardFocus(bool windowIsKey, NotchResponderKind responder, bool keyboardInteractionOwned)
{
    if (!windowIsKey)
        return false;
    switch (responder) {
    case NotchResponderKind::none:
        return false;
    case NotchResponderKind::control:
        return keyboardInteractionOwned;
    case NotchResponderKind::editableText:
    case NotchResponderKind::selectedText:
        return true;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

bool pointerInside(const std::vector<QRectF>& frames, const QPointF& point)
{
    for (const QRectF& frame : frames) {
        const QRectF grown = frame.adjusted(-pointerMargin, -pointerMargin, pointerMargin, pointerMargin);
        // Edges count, so a point exactly 4 points left of a frame is still inside.
        if (point.x() >= grown.left() && point.x() <= grown.right() && point.y() >= grown.top()
            && point.y() <= grown.bottom())
            return true;
    }
    return false;
}

}  // namespace corvalume::NotchAttention
