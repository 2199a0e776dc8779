#pragma once

#include "Platform/AccessibilityClient.h"
#include "Platform/Linux/AtspiDirectConnections.h"

#include <QDBusConnection>
#include <QString>

#include <atomic>
#include <mutex>

namespace corvalume {

// This process as an AT-SPI2 client: it finds the accessibility bus through org.a11y.Bus on the session
// bus and opens every session on a bus connection of its own, so a walk on a background thread waits
// on nothing of other walks or of the main thread. Applications that offer a direct connection are
// reached through it.
class AtspiAccessibilityClient final : public AccessibilityClient {
public:
    AtspiAccessibilityClient() = default;

    // ^AccessibilityClient
    std::unique_ptr<ChangeWatch> openChangeWatch() override;

protected:
    // ^AccessibilityClient
    std::unique_ptr<AccessibilitySession> openSession(Duration perCallTimeout) override;

private:
    // The accessibility bus address, asked once and remembered; empty when there is none.
    QString busAddress(bool refresh);
    // A new connection to the accessibility bus, named by `namePattern` with its number; unconnected when
    // there is no bus.
    QDBusConnection connect(const QString& namePattern);

    std::mutex m_mutex;
    QString m_address;
    std::atomic<quint64> m_connections{0};
    AtspiDirectConnections m_direct;
};

}  // namespace corvalume
