#include "Platform/AccessibleFocusLookup.h"

#include "Platform/AccessibleKind.h"

namespace corvalume::AccessibleFocusLookup {

using namespace Qt::StringLiterals;

std::optional<AssistedPasteTarget> target(AccessibleFocusReading& reader, qint32 pid)
{
    const std::optional<AccessibleRef> focused = reader.focusedElement(pid);
    if (!focused)
        return std::nullopt;
    std::optional<AccessibleRef> window = reader.window(*focused);
    if (!window)
        window = reader.focusedWindow(pid);
    if (!window)
        return std::nullopt;
    if (!isEditable(reader, *focused) || isSecure(reader, *focused))
        return std::nullopt;
    return AssistedPasteTarget{pid, QVariant::fromValue(AccessibleFocusIdentity{*focused, *window})};
}

bool isEditable(AccessibleFocusReading& reader, const AccessibleRef& element)
{
    if (const std::optional<bool> editable = reader.isEditable(element))
        return *editable;
    const std::optional<QString> role = reader.role(element);
    if (!role)
        return false;
    if (*role == u"AXTextField"_s || *role == u"AXTextArea"_s || *role == u"AXComboBox"_s)
        return true;
    return reader.isValueSettable(element) == true;
}

bool isSecure(AccessibleFocusReading& reader, const AccessibleRef& element)
{
    // The same protected-field check as the accessibility walk's, on what this lookup reads.
    return isProtectedField(AccessibleKind{.subrole = reader.subrole(element).value_or(QString()),
                                           .containsProtectedContent = reader.containsProtectedContent(element) == true});
}

}  // namespace corvalume::AccessibleFocusLookup
