#include "Platform/Linux/XcbAssistedPasteEnvironment.h"

#include "Platform/AccessibleFocusLookup.h"
#include "Platform/Linux/XcbWindowProperties.h"
#include "Support/Logging.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

// The first 32-bit value of a window's property of `type`.
std::optional<quint32> cardinalProperty(XcbConnection& connection, quint32 window, const char* property, quint32 type)
{
    if (!window)
        return std::nullopt;
    const std::vector<quint32> values = XcbPropertyRequest(connection, window, connection.atom(property), type, 1).values();
    return values.empty() ? std::nullopt : std::optional(values.front());
}

}  // namespace

XcbAssistedPasteEnvironment::XcbAssistedPasteEnvironment(const Pasteboard& clipboard, PrivacyControls& privacy,
                                                         Scheduler& scheduler, AccessibilityClient& accessibility)
    : m_clipboard(clipboard),
      m_scheduler(scheduler),
      m_accessibilitySwitch(privacy, scheduler),
      m_accessibility(accessibility),
      m_keyboard(scheduler),
      m_ping(scheduler),
      m_quiet(scheduler, &QuietWatch::schedstatDemand)
{
    m_lookups.setMaxThreadCount(1);
    m_keyboard.onEvent = [this](const AssistedPasteEvent& event) { return onEvent && onEvent(event); };
}

XcbAssistedPasteEnvironment::~XcbAssistedPasteEnvironment()
{
    stopMonitoring();
    m_lookups.waitForDone();
}

bool XcbAssistedPasteEnvironment::isAccessibilityTrusted() const
{
    if (!m_keyboard.isAvailable())
        return false;
    return m_accessibilitySwitch.isOn();
}

std::optional<qint32> XcbAssistedPasteEnvironment::frontmostProcessIdentifier() const
{
    const std::optional<quint32> window =
        cardinalProperty(m_properties, m_properties.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    if (!window || !*window)
        return std::nullopt;
    const std::optional<quint32> pid = cardinalProperty(m_properties, *window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (!pid || *pid == 0 || qint64(*pid) == qint64(::getpid()))
        return std::nullopt;
    if (::kill(pid_t(*pid), 0) != 0 && errno == ESRCH)
        return std::nullopt;  // the window outlived its process
    return qint32(*pid);
}

bool XcbAssistedPasteEnvironment::startMonitoring()
{
    stopMonitoring();
    if (!isAccessibilityTrusted() || !m_keyboard.start())
        return false;
    // What the front application does from now on tells later whether it is busy with what it is given.
    if (const std::optional<qint32> front = frontmostProcessIdentifier())
        m_quiet.follow(*front);
    // Its changes are watched from now on, so that they are heard by the time it pastes.
    const quint64 number = ++m_monitoringNumber;
    m_lookups.start([this, alive = m_lifetime.token(), number] {
        std::shared_ptr<AccessibilityClient::ChangeWatch> watch = m_accessibility.openChangeWatch();
        m_scheduler.post([this, alive, number, watch]() mutable {
            if (alive.expired() || number != m_monitoringNumber || !m_keyboard.isMonitoring())
                return;
            m_changes = std::move(watch);
            m_changes->start([this, alive](const AccessibleChange& change) {
                if (!alive.expired())
                    changed(change);
            });
        });
    });
    return true;
}

void XcbAssistedPasteEnvironment::stopMonitoring()
{
    ++m_monitoringNumber;
    m_keyboard.stop();
    m_changes.reset();
    m_quiet.stop();
    m_given.reset();
    m_firstGiven.reset();
    m_insertedInto.clear();
    m_settled = nullptr;
    if (std::optional<FieldWait> wait = std::exchange(m_fieldWait, std::nullopt))
        m_scheduler.post([done = std::move(wait->done)] { done({}); });
}

void XcbAssistedPasteEnvironment::lookUpTarget(std::function<void(AssistedPasteLookup)> done)
{
    const std::optional<qint32> pid = isAccessibilityTrusted() ? frontmostProcessIdentifier() : std::nullopt;
    if (!pid) {
        m_scheduler.post([done = std::move(done)] { done({}); });
        return;
    }
    if (m_keyboard.isMonitoring())
        m_quiet.follow(*pid);
    m_lookups.start([this, alive = m_lifetime.token(), pid = *pid, done = std::move(done)]() mutable {
        AssistedPasteLookup found = AccessibleFocusLookup::lookUp(m_accessibility, pid);
        m_scheduler.post([this, alive, pid, found = std::move(found), done = std::move(done)]() mutable {
            if (alive.expired())
                return;
            // The front application may have changed while the lookup ran.
            if (frontmostProcessIdentifier() != pid)
                found = {};
            done(std::move(found));
        });
    });
}

void XcbAssistedPasteEnvironment::returnCaret(const AssistedPasteTarget& target, const AssistedPasteTarget& current,
                                               std::function<void(bool)> done)
{
    const bool ours = target.focusIdentity.metaType() == QMetaType::fromType<AccessibleFocusIdentity>();
    const auto from = target.focusIdentity.value<AccessibleFocusIdentity>();
    if (!ours || !AccessibleFocusLookup::needsCaretReturn(from, current.focusIdentity.value<AccessibleFocusIdentity>())) {
        m_scheduler.post([done = std::move(done)] { done(true); });
        return;
    }
    qCDebug(lcPaste) << "the focus moved off the text of the destination: putting the caret back";
    m_given = {target.processIdentifier, m_scheduler.now()};
    const auto now = current.focusIdentity.value<AccessibleFocusIdentity>();
    m_lookups.start([this, alive = m_lifetime.token(), pid = target.processIdentifier, from, now,
                     done = std::move(done)]() mutable {
        const bool returned = AccessibleFocusLookup::returnCaret(m_accessibility, from, now);
        m_scheduler.post([this, alive, pid, returned, done = std::move(done)] {
            if (!alive.expired())
                done(returned && frontmostProcessIdentifier() == pid);
        });
    });
}

bool XcbAssistedPasteEnvironment::postPaste(const AssistedPasteTarget& target)
{
    given(target.processIdentifier);
    return postFallbackPaste(target.processIdentifier);
}

std::optional<quint32> XcbAssistedPasteEnvironment::activeWindowOf(qint32 pid) const
{
    const std::optional<quint32> window =
        cardinalProperty(m_properties, m_properties.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    const std::optional<quint32> owner =
        window ? cardinalProperty(m_properties, *window, "_NET_WM_PID", XCB_ATOM_CARDINAL) : std::nullopt;
    return owner && qint32(*owner) == pid ? window : std::nullopt;
}

void XcbAssistedPasteEnvironment::whenInputRead(const AssistedPasteTarget& target, std::function<void()> done)
{
    // The keys went to the focused window, the active one of the application just checked.
    const std::optional<quint32> window = activeWindowOf(target.processIdentifier);
    if (!window) {
        m_scheduler.post(std::move(done));
        return;
    }
    m_ping.ping(*window, std::move(done));
}

void XcbAssistedPasteEnvironment::whenSettled(const AssistedPasteTarget& target, std::function<void()> done)
{
    m_settled = std::move(done);
    askQuiet(target.processIdentifier);
}

void XcbAssistedPasteEnvironment::given(qint32 pid)
{
    m_given = {pid, m_scheduler.now()};
    if (!m_firstGiven || m_firstGiven->first != pid)
        m_firstGiven = m_given;
    m_insertedInto.clear();
}

void XcbAssistedPasteEnvironment::askQuiet(qint32 pid)
{
    const std::optional<MonotonicClock::time_point> givenAt =
        m_given && m_given->first == pid ? std::optional(m_given->second) : std::nullopt;
    const std::optional<MonotonicClock::time_point> firstGivenAt =
        m_firstGiven && m_firstGiven->first == pid ? std::optional(m_firstGiven->second) : std::nullopt;
    m_quiet.whenQuiet(pid, firstGivenAt, givenAt, [this, alive = m_lifetime.token()] {
        if (!alive.expired())
            quietNow();
    });
}

void XcbAssistedPasteEnvironment::quietNow()
{
    if (m_fieldWait && !m_fieldWait->quiet) {
        m_fieldWait->quiet = true;
        readField(true);
    }
    if (std::function<void()> settled = std::exchange(m_settled, nullptr))
        settled();
}

void XcbAssistedPasteEnvironment::whenFieldChanges(const AssistedPasteTarget& before,
                                                   std::function<void(AssistedPasteField)> done)
{
    if (std::optional<FieldWait> earlier = std::exchange(m_fieldWait, std::nullopt))
        m_scheduler.post([done = std::move(earlier->done)] { done({}); });
    if (before.focusIdentity.metaType() != QMetaType::fromType<AccessibleFocusIdentity>()) {
        m_scheduler.post([done = std::move(done)] { done({}); });
        return;
    }
    m_fieldWait = FieldWait{++m_fieldWaits, before, std::move(done)};
    // Whatever it has told of already is read at once; then each change it tells of, and the field once it
    // has gone quiet.
    readField(false);
    askQuiet(before.processIdentifier);
}

void XcbAssistedPasteEnvironment::changed(const AccessibleChange& change)
{
    // Text that took the place of as much text selected, the caret where it was, leaves the field as it read
    // before: only its word tells that the paste arrived. It may come while nobody waits, between two looks
    // at the field or after its application went quiet, and counts for the next look.
    constexpr size_t maximumInsertedInto = 64;
    if (change.kind == AccessibleChange::Kind::textInserted && m_insertedInto.size() < maximumInsertedInto
        && std::find(m_insertedInto.begin(), m_insertedInto.end(), change.source) == m_insertedInto.end())
        m_insertedInto.push_back(change.source);
    if (!m_fieldWait)
        return;
    const auto before = m_fieldWait->before.focusIdentity.value<AccessibleFocusIdentity>();
    if (change.source.service != before.element.service)
        return;  // another application
    // Its focus moving anywhere may be onto what it pasted; texts and children count only in the field (its
    // other elements, such as a toolbar's, change as they like).
    const bool inField = change.source == before.element || change.source == before.destination;
    if (change.kind != AccessibleChange::Kind::focused && !inField)
        return;
    if (change.kind == AccessibleChange::Kind::textInserted) {
        // Its word is the answer, at once: a read of the field may take seconds from an application busy with
        // what it was given, on a busy processor. Answered once the watch's report has returned.
        const AssistedPasteField field{AssistedPasteField::Change::contentAdded, before.caret.has_value()};
        m_scheduler.post([this, alive = m_lifetime.token(), number = m_fieldWait->number, field] {
            if (!alive.expired() && m_fieldWait && m_fieldWait->number == number)
                fieldShows(field);
        });
        return;
    }
    if (m_fieldWait->quiet)
        return;
    if (m_fieldWait->reading)
        m_fieldWait->readAgain = true;
    else
        readField(false);
}

void XcbAssistedPasteEnvironment::readField(bool final)
{
    FieldWait& wait = *m_fieldWait;
    if (wait.reading) {
        wait.readAgain = true;
        return;
    }
    wait.reading = true;
    const qint32 pid = wait.before.processIdentifier;
    m_lookups.start([this, alive = m_lifetime.token(), pid, number = wait.number, final]() {
        const AssistedPasteLookup found = AccessibleFocusLookup::lookUp(m_accessibility, pid);
        m_scheduler.post([this, alive, number, found, final] {
            if (alive.expired() || !m_fieldWait || m_fieldWait->number != number)
                return;
            FieldWait& wait = *m_fieldWait;
            wait.reading = false;
            const auto before = wait.before.focusIdentity.value<AccessibleFocusIdentity>();
            const std::optional<AccessibleFocusIdentity> now =
                found.target ? std::optional(found.target->focusIdentity.value<AccessibleFocusIdentity>()) : std::nullopt;
            AssistedPasteField field = AccessibleFocusLookup::fieldChange(before, now);
            using Change = AssistedPasteField::Change;
            const auto toldOfInsert = [&](const AccessibleRef& element) {
                return std::find(m_insertedInto.begin(), m_insertedInto.end(), element) != m_insertedInto.end();
            };
            if (toldOfInsert(before.element) || toldOfInsert(before.destination)) {
                if (field.change == Change::unchanged || field.change == Change::caretMoved)
                    field.change = Change::contentAdded;
                // An application too busy to answer the read in time has still told what arrived.
                if (field.change == Change::unreadable && !found.target && !found.settled)
                    field = {Change::contentAdded, before.caret.has_value()};
            }
            if ((field.change == Change::unchanged || field.change == Change::caretMoved) && !final && !wait.quiet) {
                // Nothing there yet: the next change it tells of, or its going quiet, is read again.
                if (std::exchange(wait.readAgain, false))
                    readField(false);
                return;
            }
            fieldShows(field);
        });
    });
}

void XcbAssistedPasteEnvironment::fieldShows(AssistedPasteField field)
{
    qCDebug(lcPaste) << "the field shows" << int(field.change) << (field.caretShown ? "with" : "without") << "a caret";
    std::function<void(AssistedPasteField)> done = std::move(std::exchange(m_fieldWait, std::nullopt)->done);
    done(field);
}

bool XcbAssistedPasteEnvironment::postFallbackPaste(qint32 processIdentifier)
{
    // X11 cannot address a process: the keys go to the focused window, which belongs to the front
    // application just checked.
    if (!isAccessibilityTrusted() || frontmostProcessIdentifier() != processIdentifier)
        return false;
    return m_keyboard.postPaste();
}

}  // namespace corvalume
