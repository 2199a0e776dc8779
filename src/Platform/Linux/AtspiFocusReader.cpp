/*
 * Finds the focused accessible element of a process over AT-SPI2, on a D-Bus connection of the
 * reader's own. open asks the session bus for the accessibility bus address and connects under a
 * fresh name. Every request then goes through call, which blocks up to the per-call time-out and
 * gives an empty message while disconnected. focusedElement chains three steps: application maps a
 * process id to a registry child, cached in m_applications; focusedWindow picks the single ACTIVE
 * window; searchFocused runs a Collection query or else a bounded breadth-first walk. The other
 * queries read one element's states, role or parents and map them to AX names.
 */
#include "Platform/Linux/AtspiFocusReader.h"

#include "Platform/Linux/AtspiRoles.h"

#include "Support/Logging.h"

#include <QAtomicInteger>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMap>

#include <deque>

namespace corvalume {

namespace {

using namespace Qt::StringLiterals;

const QString accessibleInterface = u"org.a11y.atspi.Accessible"_s;
const QString collectionInterface = u"org.a11y.atspi.Collection"_s;
// The registry root's children are the applications on the bus, scanned by application().
const AccessibleRef registryRoot{u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s};
// AT-SPI2's path for "no object"; isElement rejects it, so parent() and readRefs never hand it
// out.
const QString nullPath = u"/org/a11y/atspi/null"_s;

// AT-SPI2 states and roles (AtspiStateType, AtspiRole) this reader looks at.
enum State : int { stateActive = 1, stateEditable = 7, stateFocused = 12, stateMultiLine = 17, stateShowing = 25,
                   stateManagesDescendants = 31 };
enum Role : quint32 { roleAlert = 2, roleComboBox = 11, roleDialog = 16, roleFileChooser = 19, roleFrame = 23,
                      rolePasswordText = 40, roleText = 61, roleWindow = 69, roleApplication = 75, roleEntry = 79 };

// Whole lookups stop here, however many requests are left.
constexpr qint64 searchBudgetMs = 400;
// Caps the fallback walk in searchFocused by element count, beside the time budget.
constexpr int searchMaximumElements = 400;
// Bounds the parent climb in window(), so a parent chain that never reaches a window or the
// application still ends.
constexpr int maximumAncestors = 64;

// State n is bit n of the 64-bit set built by states(); for example stateFocused (12) tests bit
// 0x1000.
bool has(quint64 states, int state)
{
    return states & (quint64(1) << state);
}

bool isWindowRole(quint32 role)
{
    return role == roleFrame || role == roleWindow || role == roleDialog || role == roleAlert
        || role == roleFileChooser;
}

bool isElement(const AccessibleRef& ref)
{
    return !ref.isNull() && ref.path != nullPath;
}

// Gives nothing for error replies, for the empty message call() returns while disconnected, and
// for replies without arguments. A QDBusVariant is unwrapped, so Properties.Get replies read like
// direct ones.
std::optional<QVariant> replyValue(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// The signature check keeps readRef and readRefs from reading a structure of another shape.
std::optional<QDBusArgument> structure(const QDBusMessage& reply, QStringView signature)
{
    const std::optional<QVariant> value = replyValue(reply);
    if (!value || value->userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    auto argument = value->value<QDBusArgument>();
    if (argument.currentSignature() != signature)
        return std::nullopt;
    return argument;
}

AccessibleRef readRef(const QDBusArgument& argument)
{
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    return {service, path.path()};
}

std::optional<std::vector<AccessibleRef>> readRefs(const QDBusMessage& reply)
{
    const std::optional<QDBusArgument> argument = structure(reply, u"a(so)");
    if (!argument)
        return std::nullopt;
    std::vector<AccessibleRef> refs;
    argument->beginArray();
    // Null refs and the null path are skipped while reading. An empty vector therefore means a
    // readable reply with no live element, unlike nullopt for a failed call.
    while (!argument->atEnd()) {
        const AccessibleRef ref = readRef(*argument);
        if (isElement(ref))
            refs.push_back(ref);
    }
    argument->endArray();
    return refs;
}

// The rule of a Collection query for elements with every one of `states`.
struct MatchRule {
    QList<int> states;
};

// Marshals a Collection match rule: the state words, then empty attribute, role and interface
// lists, each followed by matchAll, and finally false.
QDBusArgument& operator<<(QDBusArgument& argument, const MatchRule& rule)
{
    constexpr int matchAll = 1;
    argument.beginStructure();
    argument << rule.states << matchAll << QMap<QString, QString>() << matchAll << QList<int>() << matchAll
             << QStringList() << matchAll << false;
    argument.endStructure();
    return argument;
}

// qDBusRegisterMetaType needs both stream operators, so this one exists but reads nothing.
const QDBusArgument& operator>>(const QDBusArgument& argument, MatchRule&)
{
    return argument;  // never received
}

}  // namespace

}  // namespace corvalume

// Lets QVariant::fromValue carry a MatchRule among the GetMatches arguments.
Q_DECLARE_METATYPE(corvalume::MatchRule)

namespace corvalume {

std::unique_ptr<AtspiFocusReader> AtspiFocusReader::open(Duration perCallTimeout)
{
    // Gives each reader a distinct connection name, because QDBusConnection::connectToBus hands
    // back the existing connection when a name is already in use.
    static QAtomicInteger<quint64> connections;
    // A function-local static, so the D-Bus type is registered once, on the first open.
    static const QMetaType registered = qDBusRegisterMetaType<MatchRule>();
    (void)registered;

    const QDBusMessage request = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                                u"org.a11y.Bus"_s, u"GetAddress"_s);
    // Blocks up to one second. When no address comes back, the connection ends up unconnected and
    // the reader is still returned; every call() then answers with an empty message.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(request, QDBus::Block, 1000);
    const std::optional<QVariant> address = replyValue(reply);
    const QString name = u"corvalume-focus-%1"_s.arg(connections.fetchAndAddRelaxed(1));
    QDBusConnection bus = QDBusConnection::connectToBus(address ? address->toString() : QString(), name);
    if (!bus.isConnected())
        qCWarning(lcAccessibility) << "no accessibility bus for the focus lookup";
    return std::unique_ptr<AtspiFocusReader>(new AtspiFocusReader(std::move(bus), name, perCallTimeout));
}

// The time-out is converted to whole milliseconds and clamped to at least 1, so for example 500 µs
// becomes 1 ms.
AtspiFocusReader::AtspiFocusReader(QDBusConnection bus, QString connectionName, Duration perCallTimeout)
    : m_bus(std::move(bus)),
      m_connectionName(std::move(connectionName)),
      m_timeoutMs(int(std::max<qint64>(1, std::chrono::duration_cast<std::chrono::milliseconds>(perCallTimeout).count())))
{
}

AtspiFocusReader::~AtspiFocusReader()
{
    // Releases the reader's own handle before the named connection is closed.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QDBusMessage AtspiFocusReader::call(const AccessibleRef& element, const QString& interface, const QString& method,
                                    const QVariantList& arguments)
{
    if (!m_bus.isConnected())
        return {};
    QDBusMessage request = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
    request.setArguments(arguments);
    return m_bus.call(request, QDBus::Block, m_timeoutMs);
}

// GetState sends two 32-bit words, low word first. Words {0x1000, 0} give a set with FOCUSED. A
// reply with fewer than two words counts as unreadable.
std::optional<quint64> AtspiFocusReader::states(const AccessibleRef& element)
{
    const std::optional<QVariant> value = replyValue(call(element, accessibleInterface, u"GetState"_s));
    if (!value)
        return std::nullopt;
    const auto words = qdbus_cast<QList<uint>>(*value);
    if (words.size() < 2)
        return std::nullopt;
    return quint64(words[0]) | (quint64(words[1]) << 32);
}

// Whether the conversion succeeds decides the result, so role 0 is still returned as a value.
std::optional<quint32> AtspiFocusReader::roleNumber(const AccessibleRef& element)
{
    const std::optional<QVariant> value = replyValue(call(element, accessibleInterface, u"GetRole"_s));
    bool ok = false;
    const uint role = value ? value->toUInt(&ok) : 0;
    return ok ? std::optional<quint32>(role) : std::nullopt;
}

// Read through Properties.Get. A null or /null parent gives nothing, which ends window()'s climb.
std::optional<AccessibleRef> AtspiFocusReader::parent(const AccessibleRef& element)
{
    const QDBusMessage reply = call(element, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                    {accessibleInterface, u"Parent"_s});
    const std::optional<QDBusArgument> argument = structure(reply, u"(so)");
    if (!argument)
        return std::nullopt;
    const AccessibleRef ref = readRef(*argument);
    return isElement(ref) ? std::optional(ref) : std::nullopt;
}

std::optional<std::vector<AccessibleRef>> AtspiFocusReader::children(const AccessibleRef& element)
{
    return readRefs(call(element, accessibleInterface, u"GetChildren"_s));
}

// A cached ref is used only while it still answers GetRole; otherwise it is removed and the
// registry's children are scanned again. For each child, the message bus is asked which process
// owns its service name, one blocking call per application until one matches.
std::optional<AccessibleRef> AtspiFocusReader::application(qint32 pid)
{
    if (auto known = m_applications.constFind(pid); known != m_applications.constEnd() && roleNumber(*known))
        return *known;
    m_applications.remove(pid);
    const std::optional<std::vector<AccessibleRef>> applications = children(registryRoot);
    if (!applications)
        return std::nullopt;
    for (const AccessibleRef& application : *applications) {
        QDBusMessage request = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                              u"org.freedesktop.DBus"_s,
                                                              u"GetConnectionUnixProcessID"_s);
        request << application.service;
        const std::optional<QVariant> owner = replyValue(m_bus.call(request, QDBus::Block, m_timeoutMs));
        if (owner && qint32(owner->toUInt()) == pid) {
            m_applications.insert(pid, application);
            return application;
        }
    }
    return std::nullopt;
}

// Windows whose states cannot be read are skipped. With no ACTIVE window the result is empty, and
// with two or more it is empty as well.
std::optional<AccessibleRef> AtspiFocusReader::focusedWindow(qint32 pid)
{
    const std::optional<AccessibleRef> app = application(pid);
    const std::optional<std::vector<AccessibleRef>> windows = app ? children(*app) : std::nullopt;
    if (!windows)
        return std::nullopt;
    std::optional<AccessibleRef> active;
    for (const AccessibleRef& window : *windows) {
        const std::optional<quint64> windowStates = states(window);
        if (!windowStates || !has(*windowStates, stateActive))
            continue;
        if (active)
            return std::nullopt;  // more than one: none is the focused one
        active = window;
    }
    return active;
}

std::optional<AccessibleRef> AtspiFocusReader::focusedElement(qint32 pid)
{
    const std::optional<AccessibleRef> window = focusedWindow(pid);
    return window ? searchFocused(*window) : std::nullopt;
}

std::optional<AccessibleRef> AtspiFocusReader::searchFocused(const AccessibleRef& window)
{
    // The rule's state words put FOCUSED in the low word and 0 in the high word; the other
    // arguments are 1u, a count of 1 and traverse set to true.
    const QDBusMessage matches = call(window, collectionInterface, u"GetMatches"_s,
                                      {QVariant::fromValue(MatchRule{{1 << stateFocused, 0}}), 1u, 1, true});
    // Any readable reply decides the result: an empty match list means no focused element, with no
    // walk. Only an unreadable reply falls through to the walk.
    if (const std::optional<std::vector<AccessibleRef>> found = readRefs(matches))
        return found->empty() ? std::nullopt : std::optional(found->front());

    // No Collection (Qt's bridge): walk the showing part of the window, breadth first, within the budget.
    QElapsedTimer clock;
    clock.start();
    std::deque<AccessibleRef> queue{window};
    int visited = 0;
    // The clock is checked only between elements, so a lookup can overrun the budget by one
    // element's calls, each of which may wait up to m_timeoutMs.
    while (!queue.empty() && visited < searchMaximumElements && clock.elapsed() < searchBudgetMs) {
        const AccessibleRef element = queue.front();
        queue.pop_front();
        ++visited;
        const std::optional<quint64> elementStates = states(element);
        if (!elementStates)
            return std::nullopt;  // an application that stops answering answers nothing more
        if (has(*elementStates, stateFocused))
            return element;
        // The window itself is expanded even when not SHOWING. Other non-showing elements are
        // still tested for FOCUSED, but their children are not queued.
        if (element != window && !has(*elementStates, stateShowing))
            continue;
        // An element that manages its descendants is tested itself, but nothing below it is
        // searched.
        if (has(*elementStates, stateManagesDescendants))
            continue;
        // When the children cannot be read, the element simply adds nothing to the queue.
        if (const auto below = children(element))
            queue.insert(queue.end(), below->begin(), below->end());
    }
    return std::nullopt;
}

std::optional<AccessibleRef> AtspiFocusReader::window(const AccessibleRef& element)
{
    // The nearest window ancestor, or else the application's top-level element that holds the element.
    AccessibleRef current = element;
    // When a window ancestor is found it is returned. When the application is reached first, the
    // element just below the application is returned, unless that is the element itself, in which
    // case nothing is returned. A failed parent or role read gives nothing.
    for (int step = 0; step < maximumAncestors; ++step) {
        const std::optional<AccessibleRef> above = parent(current);
        if (!above)
            return std::nullopt;
        const std::optional<quint32> role = roleNumber(*above);
        if (!role)
            return std::nullopt;
        if (*role == roleApplication)
            return current == element ? std::nullopt : std::optional(current);
        if (isWindowRole(*role))
            return above;
        current = *above;
    }
    return std::nullopt;
}

std::optional<bool> AtspiFocusReader::isEditable(const AccessibleRef& element)
{
    const std::optional<quint64> elementStates = states(element);
    return elementStates ? std::optional(has(*elementStates, stateEditable)) : std::nullopt;
}

// A narrower mapping than atspi::accessibleKind, covering entries, text and combo boxes only. A
// Text role reads AXTextField unless its states show MULTI_LINE, including when the states cannot
// be read.
std::optional<QString> AtspiFocusReader::role(const AccessibleRef& element)
{
    const std::optional<quint32> number = roleNumber(element);
    if (!number)
        return std::nullopt;
    switch (*number) {
    case roleEntry:
    case rolePasswordText:
        return u"AXTextField"_s;
    case roleText: {
        const std::optional<quint64> elementStates = states(element);
        return elementStates && has(*elementStates, stateMultiLine) ? u"AXTextArea"_s : u"AXTextField"_s;
    }
    case roleComboBox:
        return u"AXComboBox"_s;
    default:
        return u"AXUnknown"_s;
    }
}

std::optional<bool> AtspiFocusReader::isValueSettable(const AccessibleRef& element)
{
    // Here the value counts as settable exactly when the element is EDITABLE.
    return isEditable(element);
}

std::optional<QString> AtspiFocusReader::subrole(const AccessibleRef& element)
{
    const std::optional<quint32> number = roleNumber(element);
    if (!number)
        return std::nullopt;
    // The subrole comes from the role alone, with an empty state set; a password-text role yields
    // secureTextFieldRole.
    return atspi::accessibleKind(*number, atspi::StateSet()).subrole;
}

std::optional<bool> AtspiFocusReader::containsProtectedContent(const AccessibleRef&)
{
    return std::nullopt;  // AT-SPI has no such flag; password fields show by their role
}

}  // namespace corvalume
