/*
 * Follows the desktop's enable-animations setting through the desktop portal's Settings interface
 * and exposes its inverse as reduceMotion. The constructor first subscribes to SettingChanged and
 * then sends one asynchronous Read. Both the signal and the Read reply go through apply, which
 * emits only on a real change. Once a change signal has arrived, a later Read reply is ignored.
 */
#include "Platform/Linux/PortalMotionPreference.h"

#include "Support/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

const auto portalPath = u"/org/freedesktop/portal/desktop"_s;
const auto settingsInterface = u"org.freedesktop.portal.Settings"_s;
const auto interfaceNamespace = u"org.gnome.desktop.interface"_s;
const auto animationsKey = u"enable-animations"_s;

// The portal's Read wraps the value in one variant more than ReadOne does; take off every layer.
QVariant unwrap(QVariant value)
{
    // Strips QDBusVariant layers until none is left, so a value arriving with two layers, one or
    // none comes out the same.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

PortalMotionPreference::PortalMotionPreference(QDBusConnection sessionBus, QString service, QObject* parent)
    : MotionPreference(parent), m_bus(std::move(sessionBus)), m_service(std::move(service))
{
    // Without a connection nothing is subscribed or read, so reduceMotion stays false.
    if (!m_bus.isConnected())
        return;
    // Subscribing before the Read is sent means a change made while the read is pending is still
    // heard.
    m_bus.connect(m_service, portalPath, settingsInterface, u"SettingChanged"_s, this,
                  SLOT(settingChanged(QDBusMessage)));

    QDBusMessage call = QDBusMessage::createMethodCall(m_service, portalPath, settingsInterface, u"Read"_s);
    call << interfaceNamespace << animationsKey;
    // The watcher is parented to this, so it and its lambda go away with this object. The call is
    // bounded by callTimeoutMilliseconds, after which the reply is an error and the setting is
    // left as it was.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        // deleteLater rather than delete, because the watcher is still emitting finished when this
        // runs.
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qCDebug(lcViews) << "no animation setting from the desktop portal:" << watcher->error().name();
            return;
        }
        if (!m_heardChange)  // a change signalled meanwhile is newer than this answer
            apply(reply.arguments().constFirst());
    });
}

void PortalMotionPreference::settingChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    // The signal must carry exactly namespace, key and value; any other shape is ignored.
    if (arguments.size() != 3)
        return;
    if (arguments[0].toString() == interfaceNamespace && arguments[1].toString() == animationsKey) {
        m_heardChange = true;
        apply(arguments[2]);
    }
}

void PortalMotionPreference::apply(const QVariant& enableAnimations)
{
    const QVariant value = unwrap(enableAnimations);
    // A value that is not a bool after unwrapping changes nothing.
    if (value.metaType() != QMetaType::fromType<bool>())
        return;
    const bool reduce = !value.toBool();
    // Emitting only on change means a repeated identical value, or a Read reply agreeing with the
    // default false, sends no signal.
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged(m_reduceMotion);
}

}  // namespace corvalume
