#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace corvalume::desktop {

// Stands in for the accessibility bus launcher (org.a11y.Bus) on a session bus of the test's own, with the
// address of a real accessibility bus: Qt's accessibility bridge, which asks only for that address, joins
// the bus, while the launcher's status (org.a11y.Status.IsEnabled) cannot be read, so the application finds
// the accessibility bus out of reach. A test then reads and presses the application's elements on a desktop
// whose accessibility bus the application itself cannot reach.
class FakeAccessibilityLauncher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public:
    FakeAccessibilityLauncher(QDBusConnection bus, QString address) : m_bus(bus), m_address(std::move(address))
    {
        m_registered = m_bus.registerObject(QStringLiteral("/org/a11y/bus"), this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.a11y.Bus"));
    }
    ~FakeAccessibilityLauncher() override
    {
        m_bus.unregisterService(QStringLiteral("org.a11y.Bus"));
        m_bus.unregisterObject(QStringLiteral("/org/a11y/bus"));
    }

    bool registered() const { return m_registered; }

public Q_SLOTS:
    QString GetAddress() { return m_address; }

private:
    QDBusConnection m_bus;
    QString m_address;
    bool m_registered = false;
};

}  // namespace corvalume::desktop
