#pragma once

#include "Platform/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>



namespace corvalume {

// Reduce Motion from the desktop's "enable animations" setting (org.gnome.desktop.interface
// enable-animations), read through the desktop portal's Settings interface and followed through its
// SettingChanged signal. Animations stay on (false) until the portal answers, and for good when there is
// no session bus, no portal, or no such setting. The read is asynchronous and bounded; nothing waits.
class PortalMotionPreference final : public MotionPreference {
    Q_OBJECT

public:
    explicit PortalMotionPreference(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                    QString service = QStringLiteral("org.freedesktop.portal.Desktop"),
                                    QObject* parent = nullptr);

    bool reduceMotion() const override { return m_reduceMotion; }

    static constexpr int callTimeoutMilliseconds = 2000;

private Q_SLOTS:
    // SettingChanged(namespace, key, value)
    void settingChanged(const QDBusMessage& message);

private:
    void apply(const QVariant& enableAnimations);

    QDBusConnection m_bus;
    QString m_service;
    bool m_reduceMotion = false;
    bool m_heardChange = false;
};

}  // namespace corvalume
