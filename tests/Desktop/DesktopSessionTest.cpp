// The virtual desktop itself: a window manager that lists client windows with their process ids, and
// an accessibility bus that is enabled.
#include "DesktopSupport.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace corvalume::desktop;

TEST(DesktopSession, OwnWindowAppearsInClientList)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Client list probe"));
    window.resize(200, 100);
    window.show();
    const quint32 id = static_cast<quint32>(window.winId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return clientWindows().contains(id); }, 5000));
    EXPECT_EQ(windowPid(id), QCoreApplication::applicationPid());
}

TEST(DesktopSession, PeerApplicationWindowIsListedAndCanBeActivated)
{
    PeerProcess app(QStringLiteral(CORVALUME_FIXTURE_APP), {QStringLiteral("--title"), QStringLiteral("Peer")});
    const auto window = app.waitForWindow();
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(activateWindow(*window));
}

TEST(DesktopSession, AccessibilityBusIsEnabled)
{
    QDBusInterface bus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
    QDBusReply<QDBusVariant> enabled = bus.call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"),
                                                QStringLiteral("IsEnabled"));
    ASSERT_TRUE(enabled.isValid()) << enabled.error().message().toStdString();
    EXPECT_TRUE(enabled.value().variant().toBool());
    QDBusReply<QString> address = QDBusInterface(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                 QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus())
                                      .call(QStringLiteral("GetAddress"));
    ASSERT_TRUE(address.isValid());
    EXPECT_FALSE(address.value().isEmpty());
}
