/*
 * Derives text reads and whole-item copies from the backend's types() and data(), so each backend
 * only has to implement those.
 */
#include "Platform/Pasteboard.h"

namespace corvalume {

std::optional<QString> Pasteboard::string(const QString& type) const
{
    const auto bytes = data(type);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

PasteboardItem Pasteboard::currentItem() const
{
    PasteboardItem item;
    for (const QString& type : types()) {
        // A listed type whose bytes come back absent is left out of the copy.
        if (auto bytes = data(type))
            item.setData(type, *bytes);
    }
    return item;
}

}  // namespace corvalume
