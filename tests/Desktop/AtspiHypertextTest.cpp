// Embedded objects in the text of an element, resolved through its hypertext links, against a scripted
// application on the session bus that answers as AT-SPI2 toolkits do.
#include "Platform/Linux/AtspiAccessibilitySession.h"
#include "Platform/Linux/AtspiDirectConnections.h"
#include "Platform/Linux/AtspiRoles.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using namespace corvalume;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString base = u"/org/a11y/atspi/accessible"_s;

// One scripted element. A reply it does not know is an unknown-method error.
struct Scripted {
    quint32 role = atspi::RoleLabel;
    QStringList interfaces{u"org.a11y.atspi.Accessible"_s};
    std::optional<QString> name;
    QString text;
    QHash<int, int> linkAtOffset;  // Hypertext: character offset -> link index
    QStringList links;             // Hypertext: link index -> path
    QString object;                // Hyperlink: the path of its object
};

class ScriptedApplication final : public QDBusVirtualObject {
public:
    explicit ScriptedApplication(QHash<QString, Scripted> elements) : m_elements(std::move(elements)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const auto it = m_elements.constFind(message.path());
        std::optional<QVariant> answer;
        if (it != m_elements.cend())
            answer = reply(*it, message, connection.baseService());
        connection.send(answer ? message.createReply(*answer)
                               : message.createErrorReply(QDBusError::UnknownMethod, u"not scripted"_s));
        return true;
    }

private:
    static QVariant ref(const QString& service, const QString& path)
    {
        QDBusArgument argument;
        argument.beginStructure();
        argument << service << QDBusObjectPath(path);
        argument.endStructure();
        return QVariant::fromValue(argument);
    }

    static std::optional<QVariant> reply(const Scripted& e, const QDBusMessage& message, const QString& service)
    {
        const QString method = message.member();
        const QVariantList args = message.arguments();
        if (method == u"Get"_s) {
            const QString property = args.value(1).toString();
            if (property == u"ChildCount"_s)
                return QVariant::fromValue(QDBusVariant(qint32(0)));
            if (property == u"Name"_s && e.name)
                return QVariant::fromValue(QDBusVariant(*e.name));
            if (property == u"Description"_s)
                return QVariant::fromValue(QDBusVariant(QString()));
            if (property == u"CharacterCount"_s && !e.text.isNull())
                return QVariant::fromValue(QDBusVariant(qint32(e.text.toUcs4().size())));
            return std::nullopt;
        }
        if (method == u"GetRole"_s)
            return QVariant::fromValue(uint(e.role));
        if (method == u"GetState"_s)
            return QVariant::fromValue(QList<uint>{1u << atspi::StateShowing | 1u << atspi::StateVisible, 0u});
        if (method == u"GetInterfaces"_s)
            return QVariant::fromValue(e.interfaces);
        if (method == u"GetLocalizedRoleName"_s)
            return QVariant::fromValue(u"paragraph"_s);
        if (method == u"GetText"_s) {
            const QList<uint> all = e.text.toUcs4();
            const QList<uint> part = all.mid(args.value(0).toInt(), args.value(1).toInt() - args.value(0).toInt());
            return QVariant::fromValue(QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size()));
        }
        if (method == u"GetLinkIndex"_s)
            return QVariant::fromValue(qint32(e.linkAtOffset.value(args.value(0).toInt(), -1)));
        if (method == u"GetLink"_s && args.value(0).toInt() < e.links.size())
            return ref(service, e.links.value(args.value(0).toInt()));
        if (method == u"GetObject"_s && !e.object.isEmpty())
            return ref(service, e.object);
        return std::nullopt;
    }

    const QHash<QString, Scripted> m_elements;
};

TEST(AtspiHypertext, EmbeddedObjectsReadAsTheirLinksText)
{
    const QString textInterfaces[] = {u"org.a11y.atspi.Accessible"_s, u"org.a11y.atspi.Text"_s,
                                      u"org.a11y.atspi.Hypertext"_s};
    Scripted paragraph{.role = atspi::RoleLabel,
                       .interfaces = QStringList(std::begin(textInterfaces), std::end(textInterfaces)),
                       .name = QString(),
                       // Three objects: a link that is its own element, a link that leads to its element,
                       // and an object without a link, alone on its line.
                       .text = u"Visit the \uFFFC, then 😀 \uFFFC.\n\uFFFC\nEnd"_s,
                       .linkAtOffset = {{10, 0}, {20, 1}},
                       .links = {base + u"/link0"_s, base + u"/hyperlink1"_s}};
    const QHash<QString, Scripted> elements{
        {base + u"/paragraph"_s, paragraph},
        {base + u"/link0"_s, Scripted{.role = atspi::RoleLink, .name = u"project page"_s}},
        {base + u"/hyperlink1"_s, Scripted{.object = base + u"/anchor1"_s}},
        {base + u"/anchor1"_s, Scripted{.role = atspi::RoleLink, .name = u"the docs"_s}},
    };

    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"scripted-application"_s);
    ASSERT_TRUE(peer.isConnected()) << "no session bus";
    // The application answers on a thread of its own while the session waits on this one. It moves there
    // once registered: registering gives it a child, which must be made on the thread it lives on.
    QThread answering;
    answering.start();
    ScriptedApplication application(elements);
    ASSERT_TRUE(peer.registerVirtualObject(base, &application, QDBusConnection::SubPath));
    application.moveToThread(&answering);

    {
        AtspiDirectConnections direct;
        AtspiAccessibilitySession session(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"hypertext-reader"_s), direct, 2s);
        const AccessibleRef ref{peer.baseService(), base + u"/paragraph"_s};
        ASSERT_TRUE(session.kind(ref));
        const std::optional<AccessibleTexts> texts = session.texts(ref, 1000);
        ASSERT_TRUE(texts);
        EXPECT_EQ(texts->value, u"Visit the project page, then 😀 the docs.\nEnd"_s);
    }
    peer.unregisterObject(base, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(u"scripted-application"_s);
    answering.quit();
    answering.wait();
}

}  // namespace
