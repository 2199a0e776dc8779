#include "Platform/AccessibleFocusLookup.h"

#include "Platform/AccessibilityClient.h"
#include "Platform/AccessibleKind.h"
#include "Support/Logging.h"

#include <algorithm>

namespace corvalume::AccessibleFocusLookup {

using namespace Qt::StringLiterals;

namespace {

// The search for the document an element is a part of climbs at most this many ancestors.
constexpr int maximumAncestors = 64;

// Text fields, text areas and combo boxes: editable, and holding text alone.
bool isTextField(const QString& role)
{
    return role == u"AXTextField"_s || role == u"AXTextArea"_s || role == u"AXComboBox"_s;
}
// The search for a document's text around a part of it reads at most this many of its parts.
constexpr int maximumParts = 1024;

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
    bool foundApplication() const override { return m_session.foundApplication(); }
    std::optional<AccessibleRef> parent(const AccessibleRef& element) override { return m_session.parent(element); }
    std::optional<std::vector<AccessibleRef>> children(const AccessibleRef& element, int maximum) override
    {
        AccessibleAnswer<std::vector<AccessibleRef>> answer = m_session.children(element, maximum);
        return answer ? std::optional(std::move(*answer)) : std::nullopt;
    }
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
    std::optional<AccessibleCaret> caret(const AccessibleRef& element) override { return m_session.caret(element); }
    bool setCaretOffset(const AccessibleRef& element, int offset) override
    {
        return m_session.setCaretOffset(element, offset);
    }

private:
    AccessibilitySession& m_session;
};

}  // namespace

std::optional<AssistedPasteTarget> target(AccessibilityClient& client, qint32 pid,
                                          const std::function<MonotonicClock::time_point()>& clock)
{
    return lookUp(client, pid, clock).target;
}

AssistedPasteLookup lookUp(AccessibilityClient& client, qint32 pid, const std::function<MonotonicClock::time_point()>& clock)
{
    // An unanswered try has waited out a request's time-out; the count bounds the quicker ones.
    constexpr int maximumTries = int(busyApplicationBudget / perCallTimeout);
    const MonotonicClock::time_point giveUp = clock() + busyApplicationBudget;
    for (int tries = 1;; ++tries) {
        // A session remembers what it read: every try is a new one.
        const std::unique_ptr<AccessibilitySession> session = client.open(perCallTimeout);
        SessionFocusReading reader(*session);
        // What was found on an unsettled answer may be wrong too (another reference to the same window).
        std::optional<AssistedPasteTarget> found = target(reader, pid);
        if (!session->hadUnsettledAnswer() || clock() >= giveUp || tries >= maximumTries) {
            bool onPart = false;
            if (found) {
                const auto identity = found->focusIdentity.value<AccessibleFocusIdentity>();
                onPart = identity.element != identity.destination && !identity.caret;
            }
            return {std::move(found), !session->hadUnsettledAnswer(), onPart, reader.foundApplication()};
        }
        qCDebug(lcAccessibility) << "process" << pid << "gave the focus lookup an unsettled answer: asking again";
    }
}

std::optional<AssistedPasteTarget> target(AccessibleFocusReading& reader, qint32 pid)
{
    const std::optional<AccessibleRef> focused = reader.focusedElement(pid);
    if (!focused)
        return std::nullopt;
    std::optional<AccessibleRef> window = reader.window(*focused);
    if (!window)
        window = reader.focusedWindow(pid);
    if (!window || isSecure(reader, *focused))
        return std::nullopt;
    const AccessibleRef into = destination(reader, *focused, *window);
    if (into == *focused && !isEditable(reader, *focused))
        return std::nullopt;
    std::optional<AccessibleCaret> caret = reader.caret(*focused);
    if (caret && !caret->isShown())
        caret.reset();
    const std::optional<QString> role = reader.role(*focused);
    return AssistedPasteTarget{
        pid, QVariant::fromValue(AccessibleFocusIdentity{*focused, *window, into, caret, role && isTextField(*role)})};
}

AccessibleRef destination(AccessibleFocusReading& reader, const AccessibleRef& element, const AccessibleRef& window)
{
    AccessibleRef into = element;
    std::optional<AccessibleRef> above = reader.parent(element);
    for (int step = 0; step < maximumAncestors && above && *above != window && reader.isEditable(*above) == true;
         ++step) {
        into = *above;
        above = reader.parent(*above);
    }
    return into;
}

bool isEditable(AccessibleFocusReading& reader, const AccessibleRef& element)
{
    if (const std::optional<bool> editable = reader.isEditable(element))
        return *editable;
    const std::optional<QString> role = reader.role(element);
    if (!role)
        return false;
    if (isTextField(*role))
        return true;
    return reader.isValueSettable(element) == true;
}

bool isSecure(AccessibleFocusReading& reader, const AccessibleRef& element)
{
    // The same protected-field check as the accessibility walk's, on what this lookup reads.
    return isProtectedField(AccessibleKind{.subrole = reader.subrole(element).value_or(QString()),
                                           .containsProtectedContent = reader.containsProtectedContent(element) == true});
}

bool needsCaretReturn(const AccessibleFocusIdentity& target, const AccessibleFocusIdentity& current)
{
    return target.caret && !current.caret && current.element != target.element;
}

AssistedPasteField fieldChange(const AccessibleFocusIdentity& before, const std::optional<AccessibleFocusIdentity>& now)
{
    using Change = AssistedPasteField::Change;
    if (!now || !(*now == before))
        return {Change::unreadable, false};
    const bool caretShown = now->caret.has_value();
    if (now->element != before.element) {
        // A part that shows no caret (a picture selected once pasted), or text that was not there before (a
        // paragraph that a pasted line break began).
        return {now->caret ? Change::contentAdded : Change::partSelected, caretShown, now->textOnly};
    }
    if (before.caret && now->caret && now->caret->characterCount > before.caret->characterCount)
        return {Change::contentAdded, caretShown, now->textOnly};
    if (before.caret && now->caret && now->caret->offset != before.caret->offset)
        return {Change::caretMoved, caretShown, now->textOnly};
    return {Change::unchanged, caretShown, now->textOnly};
}

bool returnCaret(AccessibilityClient& client, const AccessibleFocusIdentity& target, const AccessibleFocusIdentity& current)
{
    const std::unique_ptr<AccessibilitySession> session = client.open(caretReturnTimeout);
    SessionFocusReading reader(*session);
    return returnCaret(reader, target, current);
}

bool returnCaret(AccessibleFocusReading& reader, const AccessibleFocusIdentity& target, const AccessibleFocusIdentity& current)
{
    if (!target.caret)
        return false;
    if (const std::optional<AccessibleCaret> now = reader.caret(target.element)) {
        const int gained = now->characterCount - target.caret->characterCount;
        return reader.setCaretOffset(target.element,
                                     std::clamp(target.caret->offset + gained, 0, now->characterCount));
    }
    // The element no longer answers: the application made its text anew around what it pasted (the pasted
    // picture took the place of text that was selected). The text found again is the nearest one before the
    // part now focused, where the picture is anchored, else after it; the caret goes to its end.
    const std::optional<AccessibleRef> container = reader.parent(current.element);
    const std::optional<std::vector<AccessibleRef>> parts =
        container ? reader.children(*container, maximumParts) : std::nullopt;
    if (!parts)
        return false;
    const auto focused = std::find(parts->begin(), parts->end(), current.element);
    if (focused == parts->end())
        return false;
    const auto moveInto = [&](const AccessibleRef& part) {
        const std::optional<AccessibleCaret> caret = reader.caret(part);
        return caret && reader.setCaretOffset(part, caret->characterCount);
    };
    for (auto before = std::make_reverse_iterator(focused); before != parts->rend(); ++before) {
        if (reader.caret(*before))
            return moveInto(*before);
    }
    for (auto after = focused + 1; after != parts->end(); ++after) {
        if (reader.caret(*after))
            return moveInto(*after);
    }
    return false;
}

}  // namespace corvalume::AccessibleFocusLookup
