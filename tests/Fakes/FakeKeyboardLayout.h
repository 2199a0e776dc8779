#pragma once

#include "Platform/KeyboardLayout.h"

#include <QHash>

namespace corvalume {

// A layout that types whatever the test puts in `characters` (virtual key code -> text); keys without an
// entry type nothing.
class FakeKeyboardLayout final : public KeyboardLayout {
public:
    FakeKeyboardLayout() = default;
    explicit FakeKeyboardLayout(QHash<quint16, QString> characters) : characters(std::move(characters)) {}

    std::optional<QString> character(quint16 keyCode) const override
    {
        ++lookups;
        const auto it = characters.constFind(keyCode);
        return it == characters.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

    QHash<quint16, QString> characters;
    mutable int lookups = 0;
};

}  // namespace corvalume
