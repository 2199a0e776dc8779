#pragma once

#include <QPointF>
#include <QRectF>

#include <vector>

namespace corvalume {

// The five facts the attention monitor reports about the expanded notch panel.
struct NotchAttentionSnapshot {
    bool pointerInside = false;    // over a window of the panel, or within 4 points of one
    bool keyboardFocused = false;  // a panel window is key and holds something worth keeping it open for
    bool menuTracking = false;     // a menu of the application is open
    bool mouseButtonDown = false;  // any button, anywhere
    bool surfaceVisible = false;   // the panel is on screen and watched
    friend bool operator==(const NotchAttentionSnapshot&, const NotchAttentionSnapshot&) = default;
};

// What the key window's focus widget is.
enum class NotchResponderKind { none, control, editableText, selectedText };

namespace NotchAttention {

inline constexpr double pointerMargin = 4;

// Typing in a field or holding a text selection keeps the panel open; a focused control only after the
// user typed in that same window (`keyboardInteractionOwned`); nothing without a key window.
bool hasMeaningfulKeyboardFocus(bool windowIsKey, NotchResponderKind responder, bool keyboardInteractionOwned);

// Whether `point` lies in one of `frames` grown by the margin on every side (edges included).
bool pointerInside(const std::vector<QRectF>& frames, const QPointF& point);

}  // namespace NotchAttention

}  // namespace corvalume
