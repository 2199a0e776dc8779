// The real corvalume executable driven only as a user drives it, inside the throw-away desktop with the
// fixture application and gtk3-widget-factory open: keys and pointer through xdotool, read back through
// the X clipboard, the accessibility bus, the file system and the card's geometry trace. Every step
// starts its own instance, so each runs on its own, and leaves a numbered screenshot in acceptance/ of
// the build folder for a reviewer.
#include "ApplicationDriving.h"

#include "Models/CaptureShortcut.h"
#include "Platform/KeyCodeMap.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// Whether another client could take the whole keyboard and the pointer now.
bool keyboardAndPointerFree()
{
    return canGrabKeyboard() && canGrabPointer();
}

// The CLIPBOARD as text once it contains `needle`, or what it held last.
QByteArray waitForClipboardText(const QByteArray& needle)
{
    QByteArray text;
    (void)QTest::qWaitFor([&] {
        text = clipboardText();
        return text.contains(needle);
    }, 15000);
    return text;
}

int countPhase(const QString& trace, const QString& phase)
{
    const std::vector<CardTraceLine> lines = readCardTrace(trace);
    return int(std::ranges::count_if(lines, [&](const CardTraceLine& line) { return line.phase == phase; }));
}

class AcceptanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        ASSERT_TRUE(hotKeyFree()) << "another client holds Ctrl+Shift+2";
        trace = config.filePath(u"card.log"_s);
    }

    // Saves the screen as acceptance/NN-name.png in the build folder.
    static void saveStep(int step, const QString& name)
    {
        const QDir folder(QString::fromUtf8(CORVALUME_BINARY_DIR) + u"/acceptance"_s);
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        saveScreen(folder.filePath(u"%1-%2.png"_s.arg(step, 2, 10, QChar(u'0')).arg(name)));
    }

    QString preferencesPath() const { return config.filePath(u"corvalume/preferences.json"_s); }

    void writePreferences(const QByteArray& json)
    {
        QDir().mkpath(config.filePath(u"corvalume"_s));
        QFile file(preferencesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    QJsonObject preferences() const
    {
        QFile file(preferencesPath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // Starts the application and waits until it holds its hot key and shows its panel.
    std::unique_ptr<PeerProcess> startApp(const CaptureShortcut& key = CaptureShortcut::defaultShortcut())
    {
        auto app = std::make_unique<PeerProcess>(
            QString::fromUtf8(CORVALUME_APP), QStringList{},
            QStringList{u"XDG_CONFIG_HOME="_s + config.path(), u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"_s,
                        u"CORVALUME_CARD_GEOMETRY_LOG="_s + trace});
        app->process().setProcessChannelMode(QProcess::SeparateChannels);
        const bool launched = QTest::qWaitFor([&] { return !hotKeyFree(key) && panelOf(app->pid()); }, 10000);
        EXPECT_TRUE(launched) << "the application did not start: no hot key or no panel";
        return launched ? std::move(app) : nullptr;
    }

    // A peer application with its window, activated.
    struct Peer {
        std::unique_ptr<PeerProcess> process;
        quint32 window = 0;
        QRect frame;
    };
    static std::optional<Peer> startPeer(const QString& program, const QStringList& arguments)
    {
        Peer peer{std::make_unique<PeerProcess>(program, arguments, QStringList{u"GTK_THEME=Adwaita"_s})};
        const std::optional<quint32> window = peer.process->waitForWindow();
        if (!window || !activateWindow(*window))
            return std::nullopt;
        peer.window = *window;
        const std::vector<TopWindow> shown = viewableWindows(peer.process->pid(), std::nullopt, 2);
        if (shown.empty())
            return std::nullopt;
        peer.frame = shown.front().frame;
        return peer;
    }
    static std::optional<Peer> startWidgetFactory() { return startPeer(u"gtk3-widget-factory"_s, {}); }
    static std::optional<Peer> startFixture(const QString& title)
    {
        return startPeer(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, title});
    }

    // Clicks the collapsed strip and waits for the shelf page's header.
    static std::vector<AccessibleItem> expandPanel(qint64 pid)
    {
        const std::optional<TopWindow> panel = panelOf(pid);
        if (!panel || !click({panel->frame.center().x(), 4}))
            return {};
        return waitForAccessibleNames(pid, {u"Corvalume settings"_s}, {});
    }

    // Turns the wheel over the opened panel until the element named `name` lies inside it.
    static std::optional<AccessibleItem> scrollIntoView(qint64 pid, const QString& name)
    {
        const std::optional<TopWindow> panel = panelOf(pid);
        if (!panel)
            return std::nullopt;
        const QRectF inside = QRectF(panel->frame).adjusted(0, 60, 0, -20);
        std::optional<AccessibleItem> item;
        (void)QTest::qWaitFor([&] {
            item = itemNamed(accessibleItems(pid), name);
            if (item && inside.contains(item->frame))
                return true;
            click(panel->frame.center(), 5);
            return false;
        }, 10000);
        return item && inside.contains(item->frame) ? item : std::nullopt;
    }

    QTemporaryDir config;
    QString trace;
};

TEST_F(AcceptanceTest, HotKeyCapturesTheWidgetFactoryAndItsCardLandsOnTheShelf)
{
    // The panel stays open after the landing so the shelf can be read; the copy shows the shot's text.
    writePreferences(R"({"autoCollapseEnabled": false, "autoCopyCapture": true})");
    const std::optional<Peer> factory = startWidgetFactory();
    ASSERT_TRUE(factory) << "gtk3-widget-factory did not show its window";
    const auto app = startApp();
    ASSERT_TRUE(app);
    ASSERT_TRUE(activateWindow(factory->window));

    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));
    const std::optional<CardTraceLine> preview = waitForCardPhase(trace, u"preview"_s);
    ASSERT_TRUE(preview) << "no card after Ctrl+Shift+2";
    saveStep(1, u"hot-key-card"_s);
    EXPECT_TRUE(onRoot(preview->frame).intersects(factory->frame)) << "the card is not over the widget factory";

    const std::optional<CardTraceLine> arrived = waitForCardPhase(trace, u"arrived"_s);
    ASSERT_TRUE(arrived) << "the card did not land";
    const std::optional<TopWindow> panel = panelOf(app->pid());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->frame.contains(onRoot(arrived->frame))) << "the card landed outside the opened panel";
    const std::vector<AccessibleItem> items = waitForAccessibleNames(app->pid(), {u"Shot shelf, 1 saved shots"_s}, {});
    EXPECT_TRUE(itemNamed(items, u"Shot shelf, 1 saved shots"_s)) << names(items).join(u" | "_s).toStdString();

    // The shot's tree holds the widget factory's own controls.
    const QByteArray text = waitForClipboardText("## Accessibility tree");
    ASSERT_TRUE(text.contains("## Accessibility tree")) << "no tree in the copied text:\n" << text.left(600).toStdString();
    const QByteArray tree = text.mid(text.indexOf("## Accessibility tree"));
    for (const QByteArray control : {"Widget Factory", "push button", "check box"})
        EXPECT_TRUE(tree.contains(control)) << control.constData() << " missing from the tree:\n"
                                            << tree.left(1500).toStdString();
    saveStep(1, u"hot-key-landed"_s);
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, BothShiftKeysCaptureTheFixture)
{
    writePreferences(R"({"bothShiftEnabled": true, "autoCopyCapture": true, "autoCollapseEnabled": false})");
    const std::optional<Peer> fixture = startFixture(u"Fixture for both Shift keys"_s);
    ASSERT_TRUE(fixture);
    const auto app = startApp();
    ASSERT_TRUE(app);
    ASSERT_TRUE(activateWindow(fixture->window));

    ASSERT_TRUE(xdotool({u"keydown"_s, u"Shift_L"_s, u"keydown"_s, u"Shift_R"_s, u"keyup"_s, u"Shift_R"_s,
                         u"keyup"_s, u"Shift_L"_s}));
    ASSERT_TRUE(waitForCardPhase(trace, u"preview"_s)) << "no card after both Shift keys";
    saveStep(2, u"both-shift-card"_s);
    const QByteArray text = waitForClipboardText("Window: Fixture for both Shift keys");
    EXPECT_TRUE(text.contains("Window: Fixture for both Shift keys")) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains("Run search")) << "the fixture's button is not in the shot's text";
    EXPECT_TRUE(waitForCardPhase(trace, u"arrived"_s)) << "the card did not land";
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, SettingsRecordAShortcutAndTurnTheSoundOffBothSurviveARestart)
{
    writePreferences(R"({"autoCollapseEnabled": false})");
    const std::optional<Peer> fixture = startFixture(u"Fixture for the new shortcut"_s);
    ASSERT_TRUE(fixture);
    auto app = startApp();
    ASSERT_TRUE(app);

    std::vector<AccessibleItem> items = expandPanel(app->pid());
    ASSERT_TRUE(itemNamed(items, u"Corvalume settings"_s)) << "the panel did not open: "
                                                           << names(items).join(u" | "_s).toStdString();
    ASSERT_TRUE(click(itemNamed(items, u"Corvalume settings"_s)->frame.center().toPoint()));
    const QString change = u"Change capture shortcut"_s, sound = u"Capture sound"_s;
    items = waitForAccessibleNames(app->pid(), {change, sound}, {});
    ASSERT_TRUE(itemNamed(items, change) && itemNamed(items, sound))
        << "the settings page shows no recorder or sound toggle: " << names(items).join(u" | "_s).toStdString();

    // Record Ctrl+Alt+K: once the recorder holds the keyboard, the chord goes to it.
    ASSERT_TRUE(click(itemNamed(items, change)->frame.center().toPoint()));
    ASSERT_TRUE(QTest::qWaitFor([] { return !keyboardAndPointerFree(); }, 5000)) << "the recorder holds no keyboard";
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+alt+k"_s}));
    const CaptureShortcut recorded = *CaptureShortcut::fromCarbonModifiers(
        40, KeyCodeMap::commandBit | KeyCodeMap::optionBit);  // K's position
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hotKeyFree(recorded); }, 5000)) << "Ctrl+Alt+K was not taken";
    EXPECT_TRUE(hotKeyFree()) << "Ctrl+Shift+2 is still held";
    EXPECT_TRUE(QTest::qWaitFor(keyboardAndPointerFree, 5000)) << "the keyboard stays held after the recording";

    // The sound off, further down the page.
    const std::optional<AccessibleItem> soundToggle = scrollIntoView(app->pid(), sound);
    ASSERT_TRUE(soundToggle) << "the sound toggle did not scroll into the panel";
    ASSERT_TRUE(click(soundToggle->frame.center().toPoint()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences().value(u"captureSoundEnabled"_s) == QJsonValue(false); },
                                5000))
        << "the sound preference was not written off: " << QJsonDocument(preferences()).toJson().constData();
    saveStep(8, u"settings-recorded"_s);

    // The new chord captures the fixture.
    ASSERT_TRUE(activateWindow(fixture->window));
    const int cards = countPhase(trace, u"preview"_s);
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+alt+k"_s}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return countPhase(trace, u"preview"_s) > cards; }, 10000))
        << "no card after Ctrl+Alt+K";

    // A restart keeps both.
    ASSERT_EQ(terminate(*app), 0);
    app = startApp(recorded);
    ASSERT_TRUE(app) << "the restarted application does not hold Ctrl+Alt+K";
    EXPECT_TRUE(hotKeyFree());
    const QJsonObject stored = preferences();
    EXPECT_EQ(stored.value(u"captureSoundEnabled"_s), QJsonValue(false));
    EXPECT_TRUE(stored.contains(CaptureShortcut::storageKey)) << QJsonDocument(stored).toJson().constData();
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceTest, QuitFromTheMenuEndsWithStatusZeroAndReleasesEveryGrab)
{
    const auto app = startApp();
    ASSERT_TRUE(app);
    const std::optional<TopWindow> panel = panelOf(app->pid());
    ASSERT_TRUE(panel);
    const std::vector<TopWindow> before = viewableWindows(app->pid(), std::nullopt, 0);
    ASSERT_TRUE(click({panel->frame.center().x(), 4}, 3));
    const std::optional<TopWindow> menu = waitForNewWindow(app->pid(), before);
    ASSERT_TRUE(menu) << "no menu on the panel's right click";
    saveStep(10, u"menu-quit"_s);

    // "Quit Corvalume" is the last row.
    ASSERT_TRUE(click({menu->frame.center().x(), menu->frame.bottom() - 12}));
    ASSERT_TRUE(app->process().waitForFinished(10000)) << "the application did not quit";
    EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process().exitCode(), 0);
    EXPECT_TRUE(hotKeyFree());
    EXPECT_TRUE(keyboardAndPointerFree());
}

}  // namespace
