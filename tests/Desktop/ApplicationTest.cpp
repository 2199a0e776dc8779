// The real corvalume executable in the throw-away desktop: it starts, shows its panel, holds the capture
// hot key, shows its menu in a tray or on the panel, captures from that menu, relaunches itself and ends
// cleanly on SIGTERM. Its expanded panel is read through the accessibility bus, and a capture's card is
// followed from the captured window into the shelf. Screenshots go into the build folder.
#ifdef CORVALUME_APP

#include "ApplicationDriving.h"
#include "FakeAccessibilityLauncher.h"

#include "Models/CaptureShortcut.h"
#include "Platform/Linux/XcbConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// A screenshot of the whole screen, saved into the build folder.
void saveScreenAs(const QString& name)
{
    saveScreen(QDir(QString::fromUtf8(CORVALUME_BINARY_DIR)).filePath(name));
}

// The instances of the corvalume program running on this desktop, ended ones left out: another desktop
// on the machine may run the same program.
QList<qint64> runningInstances()
{
    return desktopProcessesOf(QString::fromUtf8(CORVALUME_APP));
}

// A file as it stands: a rewrite replaces it with another inode, a write in place moves its time.
std::pair<quint64, qint64> fileIdentity(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {quint64(status.st_ino), qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        ASSERT_TRUE(waitForHotKeyFree()) << "another client holds Ctrl+Shift+2";
    }

    void writePreferences(const QByteArray& json)
    {
        QDir().mkpath(config.filePath(u"corvalume"_s));
        QFile file(config.filePath(u"corvalume/preferences.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    std::unique_ptr<PeerProcess> startApp(const QStringList& arguments = {}, const QStringList& environment = {})
    {
        auto app = std::make_unique<PeerProcess>(QString::fromUtf8(CORVALUME_APP), arguments,
                                                 QStringList{u"XDG_CONFIG_HOME="_s + config.path()} + environment);
        app->process().setProcessChannelMode(QProcess::SeparateChannels);
        return app;
    }

    // Waits until the application has launched holding the capture hot key.
    static bool waitUntilLaunched(const PeerProcess& app) { return launchedHolding(app.pid()); }

    // Starts a tray on the bottom edge and returns its window.
    std::optional<quint32> startTray()
    {
        tray = std::make_unique<PeerProcess>(u"trayer"_s, QStringList{u"--edge"_s, u"bottom"_s, u"--align"_s, u"right"_s,
                                                                      u"--widthtype"_s, u"request"_s, u"--height"_s,
                                                                      u"24"_s, u"--SetDockType"_s, u"true"_s});
        std::optional<quint32> found;
        (void)waitFor([&] {
            for (const quint32 client : clientWindows())
                if (windowPid(client) == tray->pid())
                    found = client;
            return found.has_value();
        }, bound::windowShows);
        return found;
    }

    // The application's icon embedded in `trayWindow`, once the tray has given it its place: the same
    // frame, larger than a pixel, on two reads in a row.
    static std::optional<TopWindow> waitForTrayIcon(qint64 pid, quint32 trayWindow)
    {
        std::optional<TopWindow> icon;
        (void)waitFor([&] {
            const auto embedded = viewableWindows(pid, trayWindow, 4);
            const std::optional<TopWindow> previous = icon;
            icon = embedded.empty() ? std::nullopt : std::optional<TopWindow>(embedded.front());
            return icon && previous && icon->frame == previous->frame && icon->frame.width() > 1;
        }, bound::windowShows);
        return icon;
    }

    // Clicks the tray icon and waits for the menu to open.
    static bool openTrayMenu(qint64 pid, const TopWindow& icon)
    {
        const auto before = viewableWindows(pid, std::nullopt, 0);
        const QPoint centre = icon.frame.center();
        return xdotool({u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y()), u"click"_s, u"1"_s}) &&
               waitForNewWindow(pid, before).has_value();
    }

    QTemporaryDir config;
    std::unique_ptr<PeerProcess> tray;
};

TEST_F(ApplicationTest, StartsHoldingTheHotKeyAndEndsCleanlyOnSigterm)
{
    for (const int signals : {1, 2}) {
        SCOPED_TRACE(signals);
        auto app = startApp();
        ASSERT_TRUE(waitUntilLaunched(*app));
        // No taskbar entry: nothing of it is in the window manager's client list.
        for (const quint32 client : clientWindows())
            EXPECT_NE(windowPid(client), app->pid());

        // A second signal while it is ending changes nothing.
        EXPECT_EQ(terminate(*app, signals), 0);
        EXPECT_TRUE(hotKeyFree());
    }

    // Nor does one that comes once it has let the hot key go, while the rest of it closes down.
    auto app = startApp();
    ASSERT_TRUE(waitUntilLaunched(*app));
    ASSERT_TRUE(app->signal(SIGTERM));
    ASSERT_TRUE(waitFor([] { return hotKeyFree(); }, bound::processEnds));
    // Unless it has already ended and been reaped: then the handle sends nothing.
    app->signal(SIGTERM);
    // The wait above runs the event loop, where the process may already have been seen to end; waiting for
    // a process that is no longer running answers false at once.
    ASSERT_TRUE(app->process().state() == QProcess::NotRunning
                || app->process().waitForFinished(bound::ms(bound::processEnds)));
    EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process().exitCode(), 0);
}

TEST_F(ApplicationTest, WithoutATrayThePanelsRightClickOpensTheMenu)
{
    auto app = startApp();
    ASSERT_TRUE(waitUntilLaunched(*app));
    std::optional<TopWindow> panel;
    ASSERT_TRUE(waitFor([&] { return (panel = panelOf(app->pid())).has_value(); }, bound::reaction));
    const auto before = viewableWindows(app->pid(), std::nullopt, 0);
    const QPoint centre = panel->frame.center();
    ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(centre.x()), u"4"_s, u"click"_s, u"3"_s}));
    const std::optional<TopWindow> menu = waitForNewWindow(app->pid(), before);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->overrideRedirect);
    EXPECT_GT(menu->frame.height(), 200);  // thirteen rows

    // Ctrl+Q works while the menu is open and quits through the termination steps.
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+q"_s}));
    ASSERT_TRUE(app->process().waitForFinished(bound::ms(bound::processEnds)));
    EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process().exitCode(), 0);
    EXPECT_TRUE(hotKeyFree());
}

TEST_F(ApplicationTest, ExpandedPanelsHeaderNavigatesToSettingsAndBack)
{
    // The pointer stays on the panel, which keeps it open.
    auto app = startApp({}, {u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"_s});
    ASSERT_TRUE(waitUntilLaunched(*app));
    std::optional<TopWindow> panel;
    ASSERT_TRUE(waitFor([&] { return (panel = panelOf(app->pid())).has_value(); }, bound::reaction));
    saveScreenAs(u"corvalume-collapsed.png"_s);

    // A click on the strip opens the shelf page.
    ASSERT_TRUE(click({panel->frame.center().x(), 4}));
    ASSERT_TRUE(waitFor([&] {
        panel = panelOf(app->pid());
        return panel && panel->frame.height() == 180;
    }, bound::reaction)) << "the panel did not open on its shelf";
    const QString settings = u"Corvalume settings"_s, back = u"Back to shot shelf"_s;
    const QString collapse = u"Collapse Corvalume"_s;
    std::vector<AccessibleItem> items =
        waitForAccessibleNames(app->pid(), {u"Corvalume"_s, settings, collapse}, {back, u"Settings"_s});
    ASSERT_TRUE(itemNamed(items, settings)) << names(items).join(u" | "_s).toStdString();
    saveScreenAs(u"corvalume-expanded.png"_s);

    ASSERT_TRUE(click(itemNamed(items, settings)->frame.center().toPoint()));
    items = waitForAccessibleNames(app->pid(), {u"Settings"_s, back, collapse}, {settings, u"Corvalume"_s});
    ASSERT_TRUE(itemNamed(items, back)) << names(items).join(u" | "_s).toStdString();
    EXPECT_TRUE(waitFor([&] {
        panel = panelOf(app->pid());
        return panel && panel->frame.height() == 440;
    }, bound::reaction));

    ASSERT_TRUE(click(itemNamed(items, back)->frame.center().toPoint()));
    items = waitForAccessibleNames(app->pid(), {u"Corvalume"_s, settings, collapse}, {back, u"Settings"_s});
    EXPECT_TRUE(itemNamed(items, settings)) << names(items).join(u" | "_s).toStdString();
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(ApplicationTest, ACapturesCardShowsOverTheWindowThenFliesOntoTheShelf)
{
    // The panel stays open after the landing, so the shelf can be read.
    writePreferences(R"({"autoCollapseEnabled": false})");
    QTemporaryDir traceDir;
    const QString trace = traceDir.filePath(u"card.log"_s);
    PeerProcess fixture(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Fixture for the card"_s});
    const std::optional<quint32> fixtureWindow = fixture.waitForWindow();
    ASSERT_TRUE(fixtureWindow);
    auto app = startApp({}, {u"CORVALUME_CARD_GEOMETRY_LOG="_s + trace, u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"_s});
    ASSERT_TRUE(waitUntilLaunched(*app));
    std::optional<TopWindow> panel;
    ASSERT_TRUE(waitFor([&] { return (panel = panelOf(app->pid())).has_value(); }, bound::reaction));

    ASSERT_TRUE(activateWindow(*fixtureWindow));
    std::vector<TopWindow> fixtureWindows;
    ASSERT_TRUE(waitFor([&] { return !(fixtureWindows = viewableWindows(fixture.pid(), std::nullopt, 2)).empty(); },
                        bound::windowShows));
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));

    ASSERT_TRUE(waitForCardPhase(trace, u"entrance"_s)) << "no card";
    saveScreenAs(u"corvalume-card-entrance.png"_s);
    const std::optional<CardTraceLine> preview = waitForCardPhase(trace, u"preview"_s);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->frame.size(), QSizeF(268, 218));
    EXPECT_TRUE(onRoot(preview->frame).intersects(fixtureWindows.front().frame)) << "the card stands over the window";

    // Half-way: the card has shrunk well below its own size but not yet to the slot's.
    ASSERT_TRUE(waitForCardPhase(trace, u"flight"_s, [](const CardTraceLine& line) {
        return line.frame.width() < 200 && line.frame.width() > 90;
    }));
    saveScreenAs(u"corvalume-card-flight.png"_s);
    const std::optional<CardTraceLine> arrived = waitForCardPhase(trace, u"arrived"_s);
    ASSERT_TRUE(arrived);
    // It ends on the shelf's incoming slot, inside the opened panel.
    EXPECT_EQ(arrived->frame.size(), QSizeF(70, 36));
    panel = panelOf(app->pid());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->frame.height(), 180);
    EXPECT_TRUE(panel->frame.contains(onRoot(arrived->frame))) << "landed outside the panel";

    const std::vector<AccessibleItem> items = waitForAccessibleNames(app->pid(), {u"Shot shelf, 1 saved shots"_s}, {});
    EXPECT_TRUE(itemNamed(items, u"Shot shelf, 1 saved shots"_s)) << names(items).join(u" | "_s).toStdString();
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(ApplicationTest, ItsTrayMenuCapturesTheFixtureApplication)
{
    // The capture is copied at once, so the clipboard tells that it happened.
    writePreferences(R"({"autoCopyCapture": true, "openShelfAfterCapture": false})");
    PeerProcess fixture(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Fixture for the tray"_s});
    const std::optional<quint32> fixtureWindow = fixture.waitForWindow();
    ASSERT_TRUE(fixtureWindow);

    // The tray appears after the application: the icon moves in all the same.
    auto app = startApp();
    ASSERT_TRUE(waitUntilLaunched(*app));
    const std::optional<quint32> trayWindow = startTray();
    ASSERT_TRUE(trayWindow);
    const std::optional<TopWindow> icon = waitForTrayIcon(app->pid(), *trayWindow);
    ASSERT_TRUE(icon) << "the tray icon did not appear";
    const QString picture = QFileInfo(QString::fromUtf8(CORVALUME_APP)).dir().filePath(u"../corvalume-running.png"_s);
    runTool(u"import"_s, {u"-window"_s, u"root"_s, picture});

    ASSERT_TRUE(activateWindow(*fixtureWindow));
    ASSERT_TRUE(openTrayMenu(app->pid(), *icon)) << "the tray menu did not open";
    // "Capture app" is the first row.
    ASSERT_TRUE(xdotool({u"key"_s, u"Down"_s, u"Return"_s}));

    QByteArray copied;
    (void)waitFor([&] {
        copied = clipboardText();
        return copied.contains("Fixture for the tray");
    }, bound::reaction);
    EXPECT_TRUE(copied.contains("Fixture for the tray")) << copied.left(300).toStdString();
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(ApplicationTest, ReopenStartsASecondInstanceThatTakesOver)
{
    const std::optional<quint32> trayWindow = startTray();
    ASSERT_TRUE(trayWindow);
    auto app = startApp();
    ASSERT_TRUE(waitUntilLaunched(*app));
    const std::optional<TopWindow> icon = waitForTrayIcon(app->pid(), *trayWindow);
    ASSERT_TRUE(icon);
    ASSERT_TRUE(openTrayMenu(app->pid(), *icon));
    // Capture app, Capture shortcut, Show / hide, both toggles, three settings rows: then Reopen.
    QStringList keys{u"key"_s};
    for (int i = 0; i < 9; ++i)
        keys << u"Down"_s;
    keys << u"Return"_s;
    ASSERT_TRUE(xdotool(keys));

    ASSERT_TRUE(app->process().waitForFinished(bound::ms(bound::processEnds)));
    EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process().exitCode(), 0);

    // The new instance, another process of the same program, has waited for the old one to end, not handed
    // over to it: it runs alone, holding the hot key.
    qint64 second = 0;
    (void)waitFor([&] {
        const QList<qint64> running = runningInstances();
        second = running.size() == 1 && running.front() != app->pid() ? running.front() : 0;
        return second != 0;
    }, bound::appStarts);
    ASSERT_NE(second, 0) << "no second instance";
    // Not the test's child: its handle is taken before the checks, so the instance they find is the one it
    // names.
    const ProcessHandle secondHandle(second);
    EXPECT_TRUE(launchedHolding(second));
    EXPECT_EQ(runningInstances(), QList<qint64>{second});
    EXPECT_TRUE(secondHandle.signal(SIGTERM));
    EXPECT_TRUE(waitFor([&] { return secondHandle.hasEnded(); }, bound::processEnds));
    EXPECT_TRUE(hotKeyFree());
}

TEST_F(ApplicationTest, ASettingsFileThatCannotBeReadIsMovedAsideAndSaidAsItStarts)
{
    const QByteArray truncated = R"({"autoCollapseDelay": 10, "captureSoundEnabled": false,)";
    writePreferences(truncated);
    // The pointer waits where the panel opens, which keeps it open.
    const QRect screen = primaryOnRoot();
    ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(screen.center().x()), QString::number(screen.top() + 60)}));
    auto app = startApp({}, {u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"_s});
    ASSERT_TRUE(waitUntilLaunched(*app));

    const QString moved = config.filePath(u"corvalume/preferences.unreadable.json"_s);
    const QString notice = u"Needs attention: Could not read your settings, so they were reset. The old file is now "_s
        + moved + u"."_s;
    std::optional<TopWindow> panel;
    EXPECT_TRUE(waitFor([&] {
        panel = panelOf(app->pid());
        return panel && panel->frame.height() == 180;
    }, bound::reaction)) << "the panel did not open";
    const std::vector<AccessibleItem> items = waitForAccessibleNames(app->pid(), {notice}, {});
    EXPECT_TRUE(itemNamed(items, notice)) << names(items).join(u" | "_s).toStdString();
    saveScreenAs(u"corvalume-settings-reset.png"_s);

    EXPECT_FALSE(QFile::exists(config.filePath(u"corvalume/preferences.json"_s)));
    QFile file(moved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), truncated);
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(ApplicationTest, ASecondStartHandsOverToTheRunningOneAndEnds)
{
    // The panel stays open once it has come forward, so that it can be measured.
    writePreferences(R"({"autoCollapseEnabled": false})");
    const QString preferences = config.filePath(u"corvalume/preferences.json"_s);
    const auto written = fileIdentity(preferences);
    auto first = startApp();
    ASSERT_TRUE(waitUntilLaunched(*first));
    std::optional<TopWindow> panel = panelOf(first->pid());
    ASSERT_TRUE(panel);
    EXPECT_LT(panel->frame.height(), 180) << "collapsed";

    QElapsedTimer took;
    took.start();
    auto second = startApp();
    ASSERT_TRUE(second->process().waitForFinished(bound::ms(bound::appStarts))) << "the second start did not end";
    std::printf("the second start ended after %lld ms\n", took.elapsed());
    EXPECT_EQ(second->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->process().exitCode(), 0);
    EXPECT_TRUE(second->process().readAllStandardError().isEmpty());

    // The running one came forward: its panel is open on the shelf, and it still holds the hot key.
    EXPECT_TRUE(waitFor([&] {
        panel = panelOf(first->pid());
        return panel && panel->frame.height() == 180;
    }, bound::reaction)) << "the running instance's panel did not open";
    saveScreenAs(u"corvalume-handed-over.png"_s);
    EXPECT_TRUE(first->isRunning());
    EXPECT_TRUE(launchedHolding(first->pid()));
    EXPECT_EQ(runningInstances(), QList<qint64>{first->pid()});
    EXPECT_EQ(fileIdentity(preferences), written) << "neither start wrote the settings";
    EXPECT_EQ(terminate(*first), 0);
}

TEST_F(ApplicationTest, TwoStartsAtOnceLeaveOneRunning)
{
    std::unique_ptr<PeerProcess> starts[] = {startApp(), startApp()};
    ASSERT_TRUE(waitFor([&] { return !starts[0]->isRunning() || !starts[1]->isRunning(); }, bound::appStarts))
        << "both run";
    PeerProcess& ended = starts[0]->isRunning() ? *starts[1] : *starts[0];
    PeerProcess& running = starts[0]->isRunning() ? *starts[0] : *starts[1];
    EXPECT_EQ(ended.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended.process().exitCode(), 0);
    EXPECT_TRUE(launchedHolding(running.pid()));
    EXPECT_EQ(runningInstances(), QList<qint64>{running.pid()});
    EXPECT_EQ(terminate(running), 0);
}

TEST_F(ApplicationTest, AStartRightAfterQuitRuns)
{
    auto first = startApp();
    ASSERT_TRUE(waitUntilLaunched(*first));
    std::optional<TopWindow> panel = panelOf(first->pid());
    ASSERT_TRUE(panel);
    // The running instance's socket, named after its display, in the runtime folder.
    const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    const QStringList sockets = runtime.entryList({u"corvalume*.socket"_s}, QDir::System);
    ASSERT_EQ(sockets.size(), 1) << "no instance socket in " << runtime.path().toStdString();
    const QString socket = runtime.filePath(sockets.front());
    const auto before = viewableWindows(first->pid(), std::nullopt, 0);
    ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(panel->frame.center().x()), u"4"_s, u"click"_s, u"3"_s}));
    ASSERT_TRUE(waitForNewWindow(first->pid(), before)) << "no menu";
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+q"_s}));

    // Once Quit has been taken, the instance no longer answers (its socket goes) while it ends: a start
    // now must wait for it, not hand over to it.
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(socket); }, bound::reaction));
    auto next = startApp();
    ASSERT_TRUE(first->process().waitForFinished(bound::ms(bound::processEnds)));
    EXPECT_EQ(first->process().exitCode(), 0);
    EXPECT_TRUE(launchedHolding(next->pid())) << "the new start did not take over";
    EXPECT_TRUE(next->isRunning());
    EXPECT_EQ(terminate(*next), 0);
}

TEST_F(ApplicationTest, WithoutTheAccessibilityBusTheCapturesNoteSaysItCannotBeReached)
{
    // A session bus of its own that has no accessibility bus and cannot start one.
    PrivateBus bareBus;
    const QString bareAddress = bareBus.address();
    ASSERT_FALSE(bareAddress.isEmpty());

    struct Case {
        const char* name;
        QString sessionBus;
    };
    const Case cases[] = {
        {"no session bus", u"unix:path=/nonexistent/bus"_s},
        {"a session bus without the accessibility bus", bareAddress},
    };
    PeerProcess fixture(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Fixture without a bus"_s});
    const std::optional<quint32> fixtureWindow = fixture.waitForWindow();
    ASSERT_TRUE(fixtureWindow);
    writePreferences(R"({"autoCopyCapture": true, "openShelfAfterCapture": false})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's copy went with its application.
        ASSERT_TRUE(waitFor([] { return clipboardText().isEmpty(); }, bound::processEnds));
        auto app = startApp({}, {u"DBUS_SESSION_BUS_ADDRESS="_s + c.sessionBus});
        // Its accessible elements are out of reach too: the panel's menu captures.
        std::optional<TopWindow> panel;
        ASSERT_TRUE(waitFor([&] { return (panel = panelOf(app->pid())).has_value(); }, bound::appStarts));
        ASSERT_TRUE(activateWindow(*fixtureWindow));
        const auto before = viewableWindows(app->pid(), std::nullopt, 0);
        ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(panel->frame.center().x()), u"4"_s, u"click"_s, u"3"_s}));
        ASSERT_TRUE(waitForNewWindow(app->pid(), before)) << "no menu";
        ASSERT_TRUE(xdotool({u"key"_s, u"Down"_s, u"Return"_s}));  // "Capture app" is the first row

        QByteArray copied;
        (void)waitFor([&] {
            copied = clipboardText();
            return copied.contains("Fixture without a bus");
        }, bound::reaction);
        EXPECT_TRUE(copied.contains("The accessibility bus cannot be reached")) << copied.toStdString();
        EXPECT_FALSE(copied.contains("Accessibility access is off")) << copied.toStdString();
        EXPECT_EQ(terminate(*app), 0);
    }
}

TEST_F(ApplicationTest, WithoutTheAccessibilityBusEnableSaysTheSettingsCannotBeShown)
{
    // On its session bus the accessibility bus's launcher gives only the bus's address: the application finds
    // Accessibility out of reach, while its own elements reach the test. No settings program is on its PATH.
    PrivateBus bareBus;
    ASSERT_FALSE(bareBus.address().isEmpty());
    const FakeAccessibilityLauncher launcher(bareBus.connection(), qEnvironmentVariable("CORVALUME_A11Y_ADDRESS"));
    ASSERT_TRUE(launcher.registered());
    const QTemporaryDir noPrograms;
    ASSERT_TRUE(noPrograms.isValid());
    // The panel stays open once it has opened again to show the notice, wherever the pointer is.
    writePreferences(R"({"autoCollapseEnabled": false})");
    auto app = startApp({}, {u"DBUS_SESSION_BUS_ADDRESS="_s + bareBus.address(), u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"_s,
                             u"PATH="_s + noPrograms.path()});
    ASSERT_TRUE(waitUntilLaunched(*app));
    // The menu's "Capture shortcut…", its second row, opens the settings page.
    std::optional<TopWindow> panel = panelOf(app->pid());
    ASSERT_TRUE(panel);
    const auto before = viewableWindows(app->pid(), std::nullopt, 0);
    ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(panel->frame.center().x()), u"4"_s, u"click"_s, u"3"_s}));
    ASSERT_TRUE(waitForNewWindow(app->pid(), before)) << "no menu";
    ASSERT_TRUE(xdotool({u"key"_s, u"Down"_s, u"Down"_s, u"Return"_s}));
    ASSERT_TRUE(waitFor([&] {
        panel = panelOf(app->pid());
        return panel && panel->frame.height() == 440;
    }, bound::reaction)) << "the settings page did not open";
    const QString enable = u"Enable Accessibility"_s;
    const std::optional<AccessibleItem> button = scrollIntoView(app->pid(), enable);
    ASSERT_TRUE(button) << "the permissions card did not scroll into the panel";

    ASSERT_TRUE(click(button->frame.center().toPoint()));
    const QString notice = u"Needs attention: Could not open Accessibility settings: This desktop has no settings "
                           u"program that shows them."_s;
    const std::vector<AccessibleItem> items = waitForAccessibleNames(app->pid(), {notice}, {});
    EXPECT_TRUE(itemNamed(items, notice)) << names(items).join(u" | "_s).toStdString();
    EXPECT_EQ(terminate(*app), 0);
}

// A display number no X server on this machine has: neither its socket nor its lock file is there.
int unusedDisplay()
{
    int number = 97;
    while (QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)) || QFile::exists(u"/tmp/.X%1-lock"_s.arg(number)))
        ++number;
    return number;
}

TEST_F(ApplicationTest, RefusesToStartWithoutAnX11Display)
{
    struct Case {
        const char* name;
        QStringList environment;
        QByteArray sentence;
    };
    const Case cases[] = {
        {"Wayland only", {u"DISPLAY="_s, u"WAYLAND_DISPLAY=wayland-0"_s, u"XDG_SESSION_TYPE=wayland"_s},
         "Corvalume needs an X11 session; Wayland is not supported.\n"},
        {"no display at all", {u"DISPLAY="_s, u"XDG_SESSION_TYPE=tty"_s}, "No X11 display is available.\n"},
        {"display that does not answer", {u"DISPLAY=:%1"_s.arg(unusedDisplay())}, "Could not connect to the X server.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"WAYLAND_DISPLAY"_s);
        for (const QString& entry : c.environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        app.setProcessEnvironment(env);
        app.start(QString::fromUtf8(CORVALUME_APP), {});
        ASSERT_TRUE(app.waitForFinished(bound::ms(bound::appStarts)));
        EXPECT_NE(app.exitCode(), 0);
        EXPECT_EQ(app.readAllStandardError(), c.sentence);
    }
}

}  // namespace

#endif
