#include "Platform/Linux/AtspiDirectConnections.h"

#include "Support/Logging.h"

#include <QDBusError>
#include <QDBusMessage>

namespace corvalume {

using namespace Qt::StringLiterals;

AtspiDirectConnections::~AtspiDirectConnections()
{
    for (const QDBusConnection& connection : std::as_const(m_direct))
        QDBusConnection::disconnectFromPeer(connection.name());
}

QDBusConnection AtspiDirectConnections::connectionTo(const QString& service, const QDBusConnection& bus, int timeoutMs)
{
    if (!service.startsWith(u':'))
        return bus;  // a well-known name, such as the registry's
    {
        const std::lock_guard lock(m_mutex);
        if (m_withoutDirect.contains(service))
            return bus;
        if (const auto it = m_direct.constFind(service); it != m_direct.cend()) {
            if (it->isConnected())
                return *it;
            // Closed by the application: ask it again (when it has gone, so has its bus name).
            QDBusConnection::disconnectFromPeer(it->name());
            m_direct.erase(it);
        }
    }

    const QDBusMessage request = QDBusMessage::createMethodCall(
        service, u"/org/a11y/atspi/accessible/root"_s, u"org.a11y.atspi.Application"_s, u"GetApplicationBusAddress"_s);
    const QDBusMessage reply = bus.call(request, QDBus::Block, timeoutMs);
    const bool answered = reply.type() == QDBusMessage::ReplyMessage;
    const QString address = answered ? reply.arguments().value(0).toString() : QString();
    // The address comes from another application: only ever a local socket.
    if (!address.startsWith(u"unix:"_s)) {
        // Remember a real "none" (Qt applications do not know the request); ask again after no answer.
        const QDBusError::ErrorType error = QDBusError(reply).type();
        if (answered || error == QDBusError::UnknownObject || error == QDBusError::UnknownMethod
            || error == QDBusError::UnknownInterface) {
            const std::lock_guard lock(m_mutex);
            m_withoutDirect.insert(service);
        }
        return bus;
    }

    const std::lock_guard lock(m_mutex);
    if (const auto it = m_direct.constFind(service); it != m_direct.cend())
        return *it;  // another session was quicker
    const QString name = u"corvalume-accessibility-direct-%1"_s.arg(++m_made);
    QDBusConnection direct = QDBusConnection::connectToPeer(address, name);
    if (!direct.isConnected()) {
        qCWarning(lcAccessibility) << "no direct connection to" << service << direct.lastError().message();
        QDBusConnection::disconnectFromPeer(name);
        m_withoutDirect.insert(service);
        return bus;
    }
    m_direct.insert(service, direct);
    return direct;
}

}  // namespace corvalume
