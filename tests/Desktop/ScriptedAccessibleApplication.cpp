/*
 * Answers AT-SPI2 requests on the session bus for a script of elements, on a private connection
 * and a thread of its own. Answering is registered as a virtual object under the base path. Its
 * handleMessage turns each request's path into a script key and fakes time-outs for elements
 * scripted as busy. Every other request goes to reply(), which maps method and property names to
 * values. The constructor registers the meta types, starts the thread and registers the object,
 * and only after that moves the object to the thread.
 */
#include "ScriptedAccessibleApplication.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

// An element's reference as AT-SPI2 sends it: (so).
struct ScriptedRef {
    QString service;
    QDBusObjectPath path;
};
Q_DECLARE_METATYPE(ScriptedRef)

QDBusArgument& operator<<(QDBusArgument& argument, const ScriptedRef& ref)
{
    // The order, service string then object path, gives the (so) signature and must match
    // operator>>.
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ScriptedRef& ref)
{
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

namespace corvalume::desktop {

using namespace Qt::StringLiterals;

namespace {

// Each script path is appended to this prefix, so "/root" is served at
// "/org/a11y/atspi/accessible/root".
const QString base = u"/org/a11y/atspi/accessible"_s;
const QString connectionName = u"scripted-application"_s;

// Builds the same (so) structure as ScriptedRef, marshalled straight into a QDBusArgument so a
// reply carries it as a struct.
QVariant refArgument(const QString& service, const QString& path)
{
    QDBusArgument argument;
    argument.beginStructure();
    argument << service << QDBusObjectPath(path);
    argument.endStructure();
    return QVariant::fromValue(argument);
}

// Property values from Get go back wrapped in a D-Bus variant, as the Properties interface returns
// them.
QVariant variant(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

// A nullopt result means the request is not scripted, and handleMessage answers it with an
// unknown-method error.
std::optional<QVariant> reply(const Scripted& e, const QDBusMessage& message, const QString& service)
{
    const QString method = message.member();
    const QVariantList args = message.arguments();
    const auto ref = [&](const QString& path) { return refArgument(service, base + path); };
    if (method == u"Get"_s) {
        // Get's arguments are (interface, property); the interface is ignored, so a property
        // answers under any interface.
        const QString property = args.value(1).toString();
        if (property == u"ChildCount"_s)
            return variant(qint32(e.children.size()));
        if (property == u"Name"_s && e.name)
            return variant(*e.name);
        if (property == u"Description"_s)
            return variant(QString());
        if (property == u"CharacterCount"_s && !e.text.isNull())
            return variant(qint32(e.text.toUcs4().size()));
        if (property == u"ToolkitName"_s && !e.toolkitName.isEmpty())
            return variant(e.toolkitName);
        if (property == u"Version"_s && !e.toolkitVersion.isEmpty())
            return variant(e.toolkitVersion);
        return std::nullopt;
    }
    if (method == u"GetRole"_s)
        return QVariant::fromValue(uint(e.role));
    if (method == u"GetState"_s)
        return QVariant::fromValue(QList<uint>{1u << atspi::StateShowing | 1u << atspi::StateVisible, 0u});
    if (method == u"GetInterfaces"_s)
        return QVariant::fromValue(e.interfaces);
    if (method == u"GetLocalizedRoleName"_s)
        return QVariant::fromValue(u"element"_s);
    if (method == u"GetAttributes"_s)
        return QVariant::fromValue(e.attributes);
    if (method == u"GetText"_s) {
        const QList<uint> all = e.text.toUcs4();
        // GetText's arguments are start and end offsets; (2, 5) returns three code points starting
        // at offset 2.
        const QList<uint> part = all.mid(args.value(0).toInt(), args.value(1).toInt() - args.value(0).toInt());
        return QVariant::fromValue(QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size()));
    }
    if (method == u"GetLinkIndex"_s)
        return QVariant::fromValue(qint32(e.linkAtOffset.value(args.value(0).toInt(), -1)));
    if (method == u"GetLink"_s && args.value(0).toInt() < e.links.size())
        return ref(e.links.value(args.value(0).toInt()));
    if (method == u"GetObject"_s && !e.object.isEmpty())
        return ref(e.object);
    if (method == u"GetChildAtIndex"_s && args.value(0).toInt() < e.children.size())
        return ref(e.children.value(args.value(0).toInt()));
    if (method == u"GetChildren"_s) {
        QList<ScriptedRef> list;
        for (const QString& child : e.children)
            list.append({service, QDBusObjectPath(base + child)});
        QDBusArgument argument;
        argument << list;
        return QVariant::fromValue(argument);
    }
    if (method == u"GetSelectedChild"_s && !e.selected.isEmpty())
        return ref(e.selected);
    return std::nullopt;
}

}  // namespace

class ScriptedAccessibleApplication::Answering final : public QDBusVirtualObject {
public:
    explicit Answering(QHash<QString, Scripted> elements) : m_elements(std::move(elements)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Stripping the prefix makes the path match the script's keys.
        const QString path = message.path().mid(base.size());
        const auto it = m_elements.constFind(path);
        // The post-increment counts each GetRole to this path. With rolesUnanswered = 2, the first
        // two get a time-out and the third is answered.
        const bool busy = it != m_elements.cend()
            && ((it->childListTooLong && message.member() == u"GetChildren"_s)
                || (message.member() == u"GetRole"_s && m_rolesUnanswered[path]++ < it->rolesUnanswered));
        if (busy) {
            connection.send(message.createErrorReply(QDBusError::NoReply, u"not answered in time"_s));
            return true;
        }
        std::optional<QVariant> answer;
        if (it != m_elements.cend())
            answer = reply(*it, message, connection.baseService());
        // Returning true marks the message as handled, for known and unknown paths alike.
        connection.send(answer ? message.createReply(*answer)
                               : message.createErrorReply(QDBusError::UnknownMethod, u"not scripted"_s));
        return true;
    }

private:
    const QHash<QString, Scripted> m_elements;
    QHash<QString, int> m_rolesUnanswered;  // GetRole requests met so far, by path
};

ScriptedAccessibleApplication::ScriptedAccessibleApplication(QHash<QString, Scripted> elements)
    : m_peer(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
      m_answering(std::make_unique<Answering>(std::move(elements)))
{
    // These types must be registered before any reply marshals a reference list or an attribute
    // map.
    qDBusRegisterMetaType<ScriptedRef>();
    qDBusRegisterMetaType<QList<ScriptedRef>>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // It answers on a thread of its own. It moves there once registered: registering gives it a child,
    // which must be made on the thread it lives on.
    m_thread.start();
    // The object moves only if connecting and registering succeeded; otherwise it stays on this
    // thread and isConnected reports false.
    if (m_peer.isConnected() && m_peer.registerVirtualObject(base, m_answering.get(), QDBusConnection::SubPath))
        m_answering->moveToThread(&m_thread);
}

ScriptedAccessibleApplication::~ScriptedAccessibleApplication()
{
    // The object is unregistered and the bus connection closed before the answering thread is
    // stopped and joined.
    m_peer.unregisterObject(base, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(connectionName);
    m_thread.quit();
    m_thread.wait();
}

bool ScriptedAccessibleApplication::isConnected() const
{
    // True only when the connection is up and the answering object was moved to its thread, which
    // happens only after it was registered.
    return m_peer.isConnected() && m_answering->thread() == &m_thread;
}

AccessibleRef ScriptedAccessibleApplication::ref(const QString& path) const
{
    // Uses the connection's unique bus name, the same service the replies put in their references.
    return AccessibleRef{m_peer.baseService(), base + path};
}

}  // namespace corvalume::desktop
