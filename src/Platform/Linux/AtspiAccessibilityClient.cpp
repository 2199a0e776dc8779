#include "Platform/Linux/AtspiAccessibilityClient.h"

#include "Platform/Linux/AtspiAccessibilitySession.h"
#include "Platform/Linux/AtspiChangeWatch.h"
#include "Support/Logging.h"

#include <QDBusConnection>
#include <QCoreApplication>
#include <QDBusMessage>

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

// The session bus answers for the accessibility bus launcher; starting it on first use takes a moment.
constexpr int addressTimeoutMs = 1000;

}  // namespace

QString AtspiAccessibilityClient::busAddress(bool refresh)
{
    const std::lock_guard lock(m_mutex);
    if (!m_address.isEmpty() && !refresh)
        return m_address;
    const QDBusMessage request = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                                u"org.a11y.Bus"_s, u"GetAddress"_s);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(request, QDBus::Block, addressTimeoutMs);
    m_address = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                    ? reply.arguments().constFirst().toString()
                    : QString();
    if (m_address.isEmpty())
        qCWarning(lcAccessibility) << "no accessibility bus:" << reply.errorName();
    return m_address;
}

std::unique_ptr<AccessibilitySession> AtspiAccessibilityClient::openSession(Duration perCallTimeout)
{
    return std::make_unique<AtspiAccessibilitySession>(connect(u"corvalume-accessibility-%1"_s), m_direct,
                                                       perCallTimeout);
}

QDBusConnection AtspiAccessibilityClient::connect(const QString& namePattern)
{
    const QString name = namePattern.arg(++m_connections);
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress(false), name);
    if (!bus.isConnected()) {
        // The bus may have been restarted at another address since it was asked for.
        QDBusConnection::disconnectFromBus(name);
        bus = QDBusConnection::connectToBus(busAddress(true), name);
        if (!bus.isConnected())
            qCWarning(lcAccessibility) << "cannot connect to the accessibility bus:" << bus.lastError().message();
    }
    return bus;
}

std::unique_ptr<AccessibilityClient::ChangeWatch> AtspiAccessibilityClient::openChangeWatch()
{
    auto watch = std::make_unique<AtspiChangeWatch>(connect(u"corvalume-accessibility-changes-%1"_s));
    // Made here, on whatever thread opened it; it receives its events on the main thread.
    if (const QCoreApplication* application = QCoreApplication::instance())
        watch->moveToThread(application->thread());
    return watch;
}

}  // namespace corvalume
