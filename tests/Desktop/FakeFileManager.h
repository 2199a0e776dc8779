#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace corvalume::desktop {

// Stands in for the desktop's file manager on the session bus: records what it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

    // Registers on `bus`; `registered()` tells whether the name was free.
    explicit FakeFileManager(QDBusConnection bus = QDBusConnection::sessionBus()) : m_bus(bus)
    {
        m_registered = m_bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(serviceName);
    }
    ~FakeFileManager() override
    {
        m_bus.unregisterService(serviceName);
        m_bus.unregisterObject(objectPath);
    }

    bool registered() const { return m_registered; }

    QList<QStringList> shown;
    QStringList startupIds;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        shown << uris;
        startupIds << startupId;
    }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

}  // namespace corvalume::desktop
