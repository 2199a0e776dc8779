#include "Platform/AccessibleFocusLookup.h"

#include "Platform/AccessibilityClient.h"
#include "Platform/AccessibleKind.h"

namespace corvalume::AccessibleFocusLookup {

using namespace Qt::StringLiterals;

namespace {

// The focus reads on an accessibility session: what an element is comes from the session's one batch
// per element.
class SessionFocusReading final : public AccessibleFocusReading {
public:
    explicit SessionFocusReading(AccessibilitySession& session) : m_session(session) {}

    std::optional<AccessibleRef> focusedElement(qint32 pid) override
    {
        const std::optional<AccessibleRef> window = m_session.focusedWindow(pid);
        return window ? m_session.focusedElement(*window) : std::nullopt;
    }
    std::optional<AccessibleRef> window(const AccessibleRef& element) override { return m_session.window(element); }
    std::optional<AccessibleRef> focusedWindow(qint32 pid) override { return m_session.focusedWindow(pid); }
    std::optional<bool> isEditable(const AccessibleRef& element) override
    {
        const std::optional<AccessibleKind> kind = m_session.kind(element);
        return kind ? kind->editable : std::nullopt;
    }
    std::optional<QString> role(const AccessibleRef& element) override
    {
        const std::optional<AccessibleKind> kind = m_session.kind(element);
        return kind ? std::optional(kind->role) : std::nullopt;
    }
    std::optional<bool> isValueSettable(const AccessibleRef& element) override
    {
        const AccessibleAnswer<bool> settable = m_session.isValueSettable(element);
        return settable ? std::optional(*settable) : std::nullopt;
    }
    std::optional<QString> subrole(const AccessibleRef& element) override
    {
        const std::optional<AccessibleKind> kind = m_session.kind(element);
        return kind ? std::optional(kind->subrole) : std::nullopt;
    }
    std::optional<bool> containsProtectedContent(const AccessibleRef& element) override
    {
        const std::optional<AccessibleKind> kind = m_session.kind(element);
        if (!kind || kind->protectedStateUnreadable)
            return std::nullopt;
        return kind->containsProtectedContent;
    }

private:
    AccessibilitySession& m_session;
};

}  // namespace

std::optional<AssistedPasteTarget> target(AccessibilityClient& client, qint32 pid)
{
    const std::unique_ptr<AccessibilitySession> session = client.open(perCallTimeout);
    SessionFocusReading reader(*session);
    return target(reader, pid);
}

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
