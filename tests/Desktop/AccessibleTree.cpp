/*
 * Reads another process's accessibility tree over AT-SPI on a private connection to the
 * accessibility bus, whose address the session bus's org.a11y.Bus service gives. nodes() lists the
 * applications under the registry root, keeps those whose bus owner has the tree's process id, and
 * walks each window's children depth first through read(), which asks each element's role,
 * properties, states, actions and value in separate blocking calls. waitFor polls nodes() until a
 * predicate matches, while reread, focused and doAction act on nodes already found, addressed by
 * bus name and object path. The connection lives from construction to destruction under a name
 * unique to the object.
 */
#include "AccessibleTree.h"
#include "DesktopSupport.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace corvalume::desktop {

namespace {

// A walk makes several calls per element, so a slow tree can take many times this bound in all.
constexpr int callTimeoutMs = 2000;
// Deeper than any window of the application nests its widgets.
constexpr int maximumDepth = 24;
// The registry's root: its children are the applications registered on the bus.
const AccessibleRef registryRoot{u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s};
const QString accessibleInterface = u"org.a11y.atspi.Accessible"_s;
const QString actionInterface = u"org.a11y.atspi.Action"_s;
const QString valueInterface = u"org.a11y.atspi.Value"_s;

// Asks the session bus for the accessibility bus's address and connects there under `name`; a
// reply without arguments, such as an error, passes on an empty address.
QDBusConnection connectAccessibilityBus(const QString& name)
{
    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s),
        QDBus::Block, callTimeoutMs);
    const QString bus = address.arguments().isEmpty() ? QString() : address.arguments().constFirst().toString();
    return QDBusConnection::connectToBus(bus, name);
}

// Properties.Get wraps its value in a D-Bus variant, so one level is unwrapped here. An error
// reply or one without arguments gives nothing, which lets callers treat a failed call and a
// vanished element alike.
std::optional<QVariant> firstArgument(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Decodes an array of (service, object path) structures, as GetChildren returns them. Entries with
// an empty service or the AT-SPI null path are dropped. A reply that is not such an array gives an
// empty list.
std::vector<AccessibleRef> refsOf(const QDBusMessage& reply)
{
    std::vector<AccessibleRef> refs;
    const std::optional<QVariant> value = firstArgument(reply);
    if (!value || value->userType() != qMetaTypeId<QDBusArgument>())
        return refs;
    const auto argument = value->value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        if (!service.isEmpty() && path.path() != u"/org/a11y/atspi/null"_s)
            refs.push_back({service, path.path()});
    }
    argument.endArray();
    return refs;
}

// Keeps the name of each (name, description, key binding) structure in reply order, because
// doAction uses a name's position as the index the Action interface expects.
QStringList actionNamesOf(const QDBusMessage& reply)
{
    QStringList names;
    const std::optional<QVariant> value = firstArgument(reply);
    if (!value || value->userType() != qMetaTypeId<QDBusArgument>())
        return names;
    const auto argument = value->value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name, description, keyBinding;
        argument.beginStructure();
        argument >> name >> description >> keyBinding;
        argument.endStructure();
        names << name;
    }
    argument.endArray();
    return names;
}

}  // namespace

// A fresh UUID in the connection name keeps two trees in one process from sharing or closing each
// other's connection, since Qt keys named connections by name.
AccessibleTree::AccessibleTree(qint64 pid)
    : m_pid(pid),
      m_connectionName(u"accessible-tree-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_bus(connectAccessibilityBus(m_connectionName))
{
}

AccessibleTree::~AccessibleTree()
{
    // Qt keeps a named connection open until it is closed by name, so destroying m_bus alone would
    // not release it.
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// Sends to the element's own bus name and path and blocks up to callTimeoutMs; an error or timeout
// comes back as an error message, not an exception.
QDBusMessage AccessibleTree::call(const AccessibleRef& ref, const QString& interface, const QString& method,
                                  const QVariantList& arguments)
{
    QDBusMessage request = QDBusMessage::createMethodCall(ref.service, ref.path, interface, method);
    request.setArguments(arguments);
    return m_bus.call(request, QDBus::Block, callTimeoutMs);
}

// Only a failed role read discards the node; any other failed read leaves its field empty. Actions
// and value are asked only for interfaces the element lists. Example: a window frame named Main
// gets the path / frame "Main", and a push button OK under it gets / frame "Main" / push button
// "OK".
std::optional<AccessibleNode> AccessibleTree::read(const AccessibleRef& ref, const QString& parentPath)
{
    AccessibleNode node;
    node.ref = ref;
    const std::optional<QVariant> role = firstArgument(call(ref, accessibleInterface, u"GetRoleName"_s));
    if (!role)
        return std::nullopt;  // gone meanwhile
    node.role = role->toString();
    // Reads a property of the Accessible interface through org.freedesktop.DBus.Properties; a
    // failed read gives an empty string.
    const auto property = [&](const QString& name) {
        return firstArgument(call(ref, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {accessibleInterface, name}))
            .value_or(QVariant())
            .toString();
    };
    node.name = property(u"Name"_s);
    node.description = property(u"Description"_s);
    if (const std::optional<QVariant> states = firstArgument(call(ref, accessibleInterface, u"GetState"_s))) {
        // GetState answers the state bits as a list of 32-bit words; with fewer than two words
        // node.states keeps its default.
        const auto words = qdbus_cast<QList<uint>>(*states);
        if (words.size() >= 2)
            node.states = atspi::StateSet(words[0], words[1]);
    }
    const QStringList interfaces =
        firstArgument(call(ref, accessibleInterface, u"GetInterfaces"_s)).value_or(QVariant()).toStringList();
    if (interfaces.contains(actionInterface))
        node.actions = actionNamesOf(call(ref, actionInterface, u"GetActions"_s));
    if (interfaces.contains(valueInterface)) {
        if (const std::optional<QVariant> value = firstArgument(
                call(ref, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {valueInterface, u"CurrentValue"_s})))
            node.value = value->toDouble();
    }
    node.path = parentPath + u" / "_s + node.role + u" \""_s + node.name + u'"';
    return node;
}

// The window is visited at depth maximumDepth, and each level down has one less. An element
// reached at depth 0 is recorded, but its children are not asked. An element that vanishes
// mid-walk is skipped together with its whole subtree.
std::vector<AccessibleNode> AccessibleTree::nodes()
{
    std::vector<AccessibleNode> found;
    std::function<void(const AccessibleRef&, const QString&, int)> visit = [&](const AccessibleRef& ref,
                                                                              const QString& path, int depth) {
        const std::optional<AccessibleNode> node = read(ref, path);
        if (!node)
            return;
        found.push_back(*node);
        if (depth == 0)
            return;
        for (const AccessibleRef& child : refsOf(call(ref, accessibleInterface, u"GetChildren"_s)))
            visit(child, node->path, depth - 1);
    };
    for (const AccessibleRef& application : refsOf(call(registryRoot, accessibleInterface, u"GetChildren"_s))) {
        // The bus daemon maps each application's unique bus name to its owning process; a failed
        // lookup reads as 0.
        const QDBusMessage owner = m_bus.call(
            QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                           u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s)
                << application.service,
            QDBus::Block, callTimeoutMs);
        if (firstArgument(owner).value_or(QVariant()).toLongLong() != m_pid)
            continue;
        for (const AccessibleRef& window : refsOf(call(application, accessibleInterface, u"GetChildren"_s)))
            visit(window, QString(), maximumDepth);
    }
    return found;
}

std::optional<AccessibleNode> AccessibleTree::waitFor(const std::function<bool(const AccessibleNode&)>& matches,
                                                      std::chrono::milliseconds timeout)
{
    std::optional<AccessibleNode> found;
    (void)desktop::waitFor([&] {
        for (const AccessibleNode& node : nodes()) {
            if (matches(node)) {
                found = node;
                return true;
            }
        }
        return false;
    }, timeout);
    return found;
}

std::optional<AccessibleNode> AccessibleTree::waitForShowing(const QString& role, const QString& name,
                                                             std::chrono::milliseconds timeout)
{
    return waitFor([&](const AccessibleNode& node) { return node.isShowing() && node.role == role && node.name == name; },
                   timeout);
}

std::optional<AccessibleNode> AccessibleTree::reread(const AccessibleNode& node)
{
    // Read with an empty parent path, the path would hold only the element's own step, so the path
    // from the first walk is kept.
    std::optional<AccessibleNode> fresh = read(node.ref, QString());
    if (fresh)
        fresh->path = node.path;
    return fresh;
}

// Makes one GetState call per candidate, in the order of `among`. An element that has gone, or
// that answers fewer than two words, counts as unfocused.
std::optional<AccessibleNode> AccessibleTree::focused(const std::vector<AccessibleNode>& among)
{
    for (const AccessibleNode& node : among) {
        const std::optional<QVariant> states = firstArgument(call(node.ref, accessibleInterface, u"GetState"_s));
        const auto words = states ? qdbus_cast<QList<uint>>(*states) : QList<uint>();
        if (words.size() >= 2 && atspi::StateSet(words[0], words[1]).has(atspi::StateFocused))
            return node;
    }
    return std::nullopt;
}

// Addresses the action by its position in node.actions as read earlier; an error reply gives
// false.
bool AccessibleTree::doAction(const AccessibleNode& node, const QString& action)
{
    const qsizetype index = node.actions.indexOf(action);
    if (index < 0)
        return false;
    return firstArgument(call(node.ref, actionInterface, u"DoAction"_s, {int(index)})).value_or(false).toBool();
}

}  // namespace corvalume::desktop
