#include "Platform/Linux/XcbAssistedPasteEnvironment.h"

#include "Platform/AccessibleFocusLookup.h"
#include "Platform/Linux/XcbWindowProperties.h"
#include "Support/Logging.h"

#include <xcb/xcb.h>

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
    if (!isAccessibilityTrusted())
        return false;
    return m_keyboard.start();
}

void XcbAssistedPasteEnvironment::stopMonitoring()
{
    m_keyboard.stop();
}

void XcbAssistedPasteEnvironment::currentTarget(std::function<void(std::optional<AssistedPasteTarget>)> done)
{
    const std::optional<qint32> pid = isAccessibilityTrusted() ? frontmostProcessIdentifier() : std::nullopt;
    if (!pid) {
        m_scheduler.post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    m_lookups.start([this, alive = m_lifetime.token(), pid = *pid, done = std::move(done)]() mutable {
        std::optional<AssistedPasteTarget> found = AccessibleFocusLookup::target(m_accessibility, pid);
        m_scheduler.post([this, alive, pid, found = std::move(found), done = std::move(done)] {
            if (alive.expired())
                return;
            // The front application may have changed while the lookup ran.
            done(frontmostProcessIdentifier() == pid ? found : std::nullopt);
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
    m_lookups.start([this, alive = m_lifetime.token(), pid = target.processIdentifier, from,
                     done = std::move(done)]() mutable {
        const bool returned = AccessibleFocusLookup::returnCaret(m_accessibility, from);
        m_scheduler.post([this, alive, pid, returned, done = std::move(done)] {
            if (!alive.expired())
                done(returned && frontmostProcessIdentifier() == pid);
        });
    });
}

bool XcbAssistedPasteEnvironment::postPaste(const AssistedPasteTarget& target)
{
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
    m_quiet.watch(target.processIdentifier, std::move(done));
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
