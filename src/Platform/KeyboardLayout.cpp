/*
 * Keeps the process-wide keyboard layout as one unowned atomic pointer, published with release
 * ordering and read with acquire; null until set.
 */
#include "Platform/KeyboardLayout.h"

#include <atomic>

namespace corvalume {

namespace {
std::atomic<const KeyboardLayout*> systemLayout{nullptr};
}

const KeyboardLayout* KeyboardLayout::system()
{
    return systemLayout.load(std::memory_order_acquire);
}

void KeyboardLayout::setSystem(const KeyboardLayout* layout)
{
    systemLayout.store(layout, std::memory_order_release);
}

}  // namespace corvalume
