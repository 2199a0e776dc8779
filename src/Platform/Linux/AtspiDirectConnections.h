#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QString>

#include <mutex>

namespace corvalume {

// Direct connections to the applications that offer one (GTK applications do), as AT-SPI2 clients use
// them: a request on a direct connection skips the accessibility bus daemon, which halves its cost. A
// direct connection is made once and shared by every session for as long as it lasts, so an
// application does not see a new client at every walk. Thread-safe.
class AtspiDirectConnections {
public:
    AtspiDirectConnections() = default;
    ~AtspiDirectConnections();
    AtspiDirectConnections(const AtspiDirectConnections&) = delete;
    AtspiDirectConnections& operator=(const AtspiDirectConnections&) = delete;

    // The connection for requests to the application with the bus name `service`: its direct one when
    // it offers one, otherwise `bus`. Asking the application waits at most `timeoutMs`.
    QDBusConnection connectionTo(const QString& service, const QDBusConnection& bus, int timeoutMs);

private:
    std::mutex m_mutex;
    QHash<QString, QDBusConnection> m_direct;  // by the application's bus name
    QSet<QString> m_withoutDirect;             // applications that said they offer none
    quint64 m_made = 0;
};

}  // namespace corvalume
