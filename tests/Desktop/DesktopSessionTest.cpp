// The virtual desktop itself: a window manager that lists client windows with their process ids, and
// an accessibility bus that is enabled.
#include "DesktopSupport.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace corvalume::desktop;

// The id from winId is the X window id, so the test can look for it in the window manager's list
// of client windows. It then checks that the _NET_WM_PID property on that window names this test
// process.
TEST(DesktopSession, OwnWindowAppearsInClientList)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Client list probe"));
    window.resize(200, 100);
    window.show();
    const quint32 id = static_cast<quint32>(window.winId());
    // The check rereads the root window's _NET_CLIENT_LIST on each try, until the id shows up or
    // bound::windowShows runs out.
    EXPECT_TRUE(waitFor([&] { return clientWindows().contains(id); }, bound::windowShows));
    EXPECT_EQ(windowPid(id), QCoreApplication::applicationPid());
}

TEST(DesktopSession, PeerApplicationWindowIsListedAndCanBeActivated)
{
    // waitForWindow looks for the first listed client window whose _NET_WM_PID equals the peer's
    // process id, so the window found belongs to this peer and to no other client.
    PeerProcess app(QStringLiteral(CORVALUME_FIXTURE_APP), {QStringLiteral("--title"), QStringLiteral("Peer")});
    const auto window = app.waitForWindow();
    ASSERT_TRUE(window.has_value());
    // The xdotool call alone does not count as success: activateWindow passes only once the root's
    // _NET_ACTIVE_WINDOW names this window.
    EXPECT_TRUE(activateWindow(*window));
}

// Whether `pid` still runs: neither gone nor a zombie waiting for its new parent.
static bool processRuns(qint64 pid)
{
    // An unreadable stat file means the process is gone and already reaped.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter follows the last ") ", because the name in parentheses may hold ") "
    // itself. For "12 (a) b) S 1 …" the state read is "S".
    const qsizetype state = line.lastIndexOf(") ");
    return state >= 0 && line.mid(state + 2, 1) != "Z";
}

// Where the crashing test, a child of this process, leaves its peer's process id.
static QString peerPidFile(qint64 testProcess)
{
    // Keyed by the parent test's process id. The death-test child finds the same path through
    // getppid, and the parent through getpid.
    return QDir::temp().filePath(QStringLiteral("corvalume-orphan-peer-%1.pid").arg(testProcess));
}

TEST(DesktopSession, PeerApplicationDiesWithACrashingTest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QFile file(peerPidFile(::getpid()));
    // Clears a file left by an earlier run, so that an old process id cannot stand in for this
    // run's peer.
    file.remove();
    // In the child: start the peer, record its id, then abort. std::abort runs no destructors, so
    // PeerProcess never ends the peer. Only the parent-death signal that the peer armed at its
    // start can end it.
    EXPECT_DEATH(
        {
            PeerProcess app(QStringLiteral(CORVALUME_FIXTURE_APP), {QStringLiteral("--title"), QStringLiteral("Orphan")});
            QFile written(peerPidFile(::getppid()));
            if (app.pid() > 0 && written.open(QIODevice::WriteOnly))
                written.write(QByteArray::number(app.pid()));
            written.close();
            std::abort();
        },
        "");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the peer was started";
    const qint64 pid = file.readAll().toLongLong();
    file.remove();
    ASSERT_GT(pid, 0);
    // The peer counts as ended once its stat file is gone or shows the zombie state.
    EXPECT_TRUE(waitFor([&] { return !processRuns(pid); }, bound::processEnds)) << "the peer outlived the test";
}

TEST(DesktopSession, AccessibilityBusIsEnabled)
{
    // This reads the IsEnabled property of org.a11y.Status through the standard Properties
    // interface on the accessibility bus launcher object.
    QDBusInterface bus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
    QDBusReply<QDBusVariant> enabled = bus.call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"),
                                                QStringLiteral("IsEnabled"));
    ASSERT_TRUE(enabled.isValid()) << enabled.error().message().toStdString();
    EXPECT_TRUE(enabled.value().variant().toBool());
    // GetAddress returns the address of the separate accessibility bus. An empty address means no
    // such bus is reachable.
    QDBusReply<QString> address = QDBusInterface(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                 QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus())
                                      .call(QStringLiteral("GetAddress"));
    ASSERT_TRUE(address.isValid());
    EXPECT_FALSE(address.value().isEmpty());
}
