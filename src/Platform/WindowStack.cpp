/*
 * Picks the client window a point falls on, scanning the stack from the top down so the first
 * match wins.
 */
#include "Platform/WindowStack.h"

namespace corvalume {

std::optional<quint64> topmostClientAt(const std::vector<StackedWindow>& bottomToTop, QPoint point)
{
    for (auto window = bottomToTop.rbegin(); window != bottomToTop.rend(); ++window) {
        if (window->viewable && window->takesInput && window->frame.contains(point))
            return window->client;
    }
    return std::nullopt;
}

}  // namespace corvalume
