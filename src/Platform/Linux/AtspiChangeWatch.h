#pragma once

#include "Platform/AccessibilityClient.h"

#include <QDBusConnection>
#include <QObject>

class QDBusMessage;

namespace corvalume {

// What applications on the accessibility bus say they change in their elements, on a bus connection of
// its own: texts inserted, carets moved, children added and elements focused. Started, it tells the
// registry which of their events it listens to, so that the applications begin to send them; destroyed,
// it closes its connection, and the registry tells them to stop.
class AtspiChangeWatch final : public QObject, public corvalume::AccessibilityClient::ChangeWatch {
    Q_OBJECT
public:
    // Takes over the named bus connection (it may be unconnected: the watch then reports nothing).
    explicit AtspiChangeWatch(QDBusConnection bus);
    ~AtspiChangeWatch() override;

    // ^AccessibilityClient::ChangeWatch
    void start(std::function<void(const AccessibleChange&)> onChange) override;

private Q_SLOTS:
    void textChanged(const QDBusMessage& message);
    void caretMoved(const QDBusMessage& message);
    void childrenChanged(const QDBusMessage& message);
    void stateChanged(const QDBusMessage& message);

private:
    void report(AccessibleChange::Kind kind, const QDBusMessage& message);

    QDBusConnection m_bus;
    std::function<void(const AccessibleChange&)> m_onChange;
};

}  // namespace corvalume
