// The real corvalume executable as a screen reader meets it, over AT-SPI: in four states (collapsed, the
// shelf with two shots, a shot's details, settings) every operable element on screen is named and can be
// acted on, and the panel is then driven by accessibility actions alone, read back from the bus and the
// preferences file. Last, the keyboard: once the panel holds it, Tab goes through the settings page in
// order and an arrow key changes a picker; the wheel over the settings scrolls the page, whatever lies
// under the pointer. The Recent menu of a shot, while open, lists the shots with the open one checked.
// Screenshots go into the build folder.
#ifdef CORVALUME_APP

#include "AccessibleTree.h"
#include "ApplicationDriving.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

const QString pushButton = u"push button"_s, checkBox = u"check box"_s, radioButton = u"radio button"_s;
const QString pageTab = u"page tab"_s, slider = u"slider"_s, panelRole = u"panel"_s;
// The roles of elements a user operates.
const QStringList operableRoles{pushButton, u"toggle button"_s, checkBox, radioButton, pageTab, slider,
                                u"menu item"_s};
const QString press = u"Press"_s, toggle = u"Toggle"_s;

void saveScreenAs(const QString& name)
{
    saveScreen(QDir(QString::fromUtf8(CORVALUME_BINARY_DIR)).filePath(name));
}

bool isThumbnail(const AccessibleNode& node)
{
    return node.role == pushButton && node.name.contains(u", captured "_s);
}

// Every operable element on screen has a name and, while enabled, an action that does something (not
// only taking the focus); a slider may offer its value instead. No text the panel shows is a nameless
// "filler": texts are labels.
void expectOperable(const std::vector<AccessibleNode>& nodes, const char* state)
{
    SCOPED_TRACE(state);
    int operable = 0;
    for (const AccessibleNode& node : nodes) {
        if (!node.isShowing())
            continue;
        if (node.role == u"filler"_s && !node.name.isEmpty() && node.path.count(u" / "_s) > 1)
            ADD_FAILURE() << "named filler: " << node.path.toStdString();
        if (!operableRoles.contains(node.role))
            continue;
        ++operable;
        EXPECT_FALSE(node.name.isEmpty()) << node.path.toStdString();
        if (!node.has(atspi::StateEnabled))
            continue;
        const bool acts = std::ranges::any_of(node.actions, [](const QString& a) { return a != u"SetFocus"_s; });
        EXPECT_TRUE(acts || (node.role == slider && node.value)) << node.path.toStdString() << " offers "
                                                                   << node.actions.join(u", "_s).toStdString();
    }
    EXPECT_GT(operable, 0);
}

std::optional<AccessibleNode> showing(const std::vector<AccessibleNode>& nodes, const QString& role, const QString& name)
{
    for (const AccessibleNode& node : nodes)
        if (node.isShowing() && node.role == role && node.name == name)
            return node;
    return std::nullopt;
}

class PanelAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        ASSERT_TRUE(hotKeyFree()) << "another client holds Ctrl+Shift+2";
        // The panel stays open until the test closes it.
        writePreferences(R"({"autoCollapseEnabled": false})");
    }

    void writePreferences(const QByteArray& json)
    {
        QDir().mkpath(config.filePath(u"corvalume"_s));
        QFile file(preferencesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    QString preferencesPath() const { return config.filePath(u"corvalume/preferences.json"_s); }
    QJsonObject preferences() const
    {
        QFile file(preferencesPath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    void startApp()
    {
        app = std::make_unique<PeerProcess>(QString::fromUtf8(CORVALUME_APP), QStringList{},
                                            QStringList{u"XDG_CONFIG_HOME="_s + config.path(),
                                                        u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"_s});
        ASSERT_TRUE(launchedHolding(app->pid())) << "the application did not start";
        tree = std::make_unique<AccessibleTree>(app->pid());
    }

    void TearDown() override
    {
        tree.reset();
        if (app) {
            EXPECT_EQ(terminate(*app), 0);
        }
    }

    // Runs `action` of the showing element `role` named `name`, once it shows.
    void act(const QString& role, const QString& name, const QString& action = press)
    {
        const std::optional<AccessibleNode> node = tree->waitForShowing(role, name);
        ASSERT_TRUE(node) << "no " << role.toStdString() << " \"" << name.toStdString() << "\" on screen";
        ASSERT_TRUE(tree->doAction(*node, action)) << node->path.toStdString() << " offers "
                                                   << node->actions.join(u", "_s).toStdString();
    }

    // The panel on its settings page, opened through accessibility actions.
    void openSettings()
    {
        act(pushButton, u"Open Corvalume"_s);
        act(pushButton, u"Corvalume settings"_s);
        ASSERT_TRUE(tree->waitForShowing(checkBox, u"Collapse when away"_s)) << "the settings page did not open";
    }

    QTemporaryDir config;
    std::unique_ptr<PeerProcess> app;
    std::unique_ptr<AccessibleTree> tree;
};

TEST_F(PanelAccessibilityTest, EveryControlIsNamedAndOperableAndTheActionsAloneDriveThePanel)
{
    PeerProcess fixture(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Fixture for the screen reader"_s});
    const std::optional<quint32> window = fixture.waitForWindow();
    ASSERT_TRUE(window);
    ASSERT_NO_FATAL_FAILURE(startApp());

    // Two shots, taken with the hot key.
    for (int count : {1, 2}) {
        ASSERT_TRUE(activateWindow(*window));
        ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));
        ASSERT_TRUE(tree->waitFor([&](const AccessibleNode& node) {
            return node.role == panelRole && node.name == u"Shot shelf, %1 saved shots"_s.arg(count);
        }, bound::reaction)) << "shot " << count << " did not land";
    }
    // The landing leaves the panel open: closed again the way a screen reader closes it.
    if (const auto close = showing(tree->nodes(), pushButton, u"Collapse Corvalume"_s)) {
        ASSERT_TRUE(tree->doAction(*close, press));
    }

    // Collapsed: the strip is a button whose action opens the panel.
    const std::optional<AccessibleNode> strip = tree->waitForShowing(pushButton, u"Open Corvalume"_s);
    ASSERT_TRUE(strip) << "the panel did not collapse";
    EXPECT_TRUE(strip->actions.contains(press));
    expectOperable(tree->nodes(), "collapsed");
    saveScreenAs(u"accessibility-collapsed.png"_s);

    // The shelf with two shots.
    ASSERT_TRUE(tree->doAction(*strip, press));
    ASSERT_TRUE(tree->waitForShowing(panelRole, u"Shot shelf, 2 saved shots"_s)) << "the strip's action did not open it";
    std::vector<AccessibleNode> nodes = tree->nodes();
    expectOperable(nodes, "shelf");
    EXPECT_TRUE(showing(nodes, pushButton, u"Collapse Corvalume"_s));
    std::vector<AccessibleNode> thumbnails;
    std::ranges::copy_if(nodes, std::back_inserter(thumbnails),
                         [](const AccessibleNode& node) { return node.isShowing() && isThumbnail(node); });
    ASSERT_EQ(thumbnails.size(), 2u);
    // Read in the row's order, the newest first and marked.
    EXPECT_TRUE(thumbnails[0].has(atspi::StateSelected));
    EXPECT_FALSE(thumbnails[1].has(atspi::StateSelected));
    saveScreenAs(u"accessibility-shelf.png"_s);

    // A shot's details: its three tabs, the first selected.
    ASSERT_TRUE(tree->doAction(thumbnails[1], press));
    ASSERT_TRUE(tree->waitForShowing(pageTab, u"Screenshot"_s)) << "the thumbnail's action did not open the shot";
    nodes = tree->nodes();
    expectOperable(nodes, "detail");
    for (const QString& tab : {u"Screenshot"_s, u"Text"_s, u"AX tree"_s}) {
        const std::optional<AccessibleNode> node = showing(nodes, pageTab, tab);
        ASSERT_TRUE(node) << tab.toStdString();
        EXPECT_EQ(node->has(atspi::StateSelected), tab == u"Screenshot"_s) << tab.toStdString();
    }
    act(pageTab, u"Text"_s);
    EXPECT_TRUE(waitFor([&] {
        const auto text = showing(tree->nodes(), pageTab, u"Text"_s);
        return text && text->has(atspi::StateSelected);
    }, bound::accessibleAnswers)) << "the Text tab's action did not show it";
    saveScreenAs(u"accessibility-detail.png"_s);

    // The Recent menu, while it is open: both shots, newest first, the open one (the older) checked.
    act(pushButton, u"Recent \u00b7 2"_s);
    std::vector<AccessibleNode> recent;
    (void)waitFor([&] {
        recent.clear();
        std::ranges::copy_if(tree->nodes(), std::back_inserter(recent), [](const AccessibleNode& node) {
            return node.isShowing() && node.role.endsWith(u"menu item"_s) && node.name.contains(u" \u00b7 "_s);
        });
        return recent.size() == 2;
    }, bound::accessibleAnswers);
    ASSERT_EQ(recent.size(), 2u) << "the open menu's shots are not on the bus";
    EXPECT_FALSE(recent[0].has(atspi::StateChecked)) << recent[0].path.toStdString();
    EXPECT_TRUE(recent[1].has(atspi::StateChecked)) << recent[1].path.toStdString();
    EXPECT_TRUE(recent[1].path.contains(u"Recent \u00b7 2"_s)) << "found under its button: " << recent[1].path.toStdString();
    saveScreenAs(u"accessibility-recent-menu.png"_s);
    ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
    EXPECT_TRUE(waitFor([&] {
        return std::ranges::none_of(tree->nodes(), [](const AccessibleNode& node) {
            return node.role.endsWith(u"menu item"_s) && node.name.contains(u" \u00b7 "_s);
        });
    }, bound::accessibleAnswers)) << "the closed menu is gone from the bus";

    // Settings, and back.
    act(pushButton, u"Corvalume settings"_s);
    ASSERT_TRUE(tree->waitForShowing(checkBox, u"Collapse when away"_s));
    nodes = tree->nodes();
    expectOperable(nodes, "settings");
    saveScreenAs(u"accessibility-settings.png"_s);

    // The multi-shot context "Full"; the 5 s delay, which the picker takes while auto-collapse is on.
    const std::optional<AccessibleNode> full = showing(nodes, radioButton, u"Full"_s);
    const std::optional<AccessibleNode> collapse = showing(nodes, checkBox, u"Collapse when away"_s);
    const std::optional<AccessibleNode> fiveSeconds = showing(nodes, radioButton, u"5s"_s);
    ASSERT_TRUE(full && collapse && fiveSeconds);
    EXPECT_FALSE(fiveSeconds->has(atspi::StateEnabled)) << "off while auto-collapse is off";
    ASSERT_TRUE(tree->doAction(*full, press));
    ASSERT_TRUE(tree->doAction(*collapse, toggle));
    std::optional<AccessibleNode> delay;
    ASSERT_TRUE(waitFor([&] {
        delay = tree->reread(*fiveSeconds);
        return delay && delay->actions.contains(press);
    }, bound::accessibleAnswers)) << "the picker was not enabled";
    ASSERT_TRUE(tree->doAction(*delay, press));
    const std::optional<AccessibleNode> collapseOn = tree->reread(*collapse);
    ASSERT_TRUE(collapseOn && tree->doAction(*collapseOn, toggle));  // off again: the panel stays open
    EXPECT_TRUE(waitFor([&] {
        const QJsonObject stored = preferences();
        return stored.value(u"autoCollapseDelay"_s).toDouble() == 5 && stored.value(u"batchContextStyle"_s) == u"full"_s
            && stored.value(u"autoCollapseEnabled"_s) == false;
    }, bound::reaction)) << QJsonDocument(preferences()).toJson().toStdString();
    delay = tree->reread(*fiveSeconds);
    ASSERT_TRUE(delay);
    EXPECT_TRUE(delay->has(atspi::StateChecked));
    const std::optional<AccessibleNode> fullChosen = tree->reread(*full);
    EXPECT_TRUE(fullChosen && fullChosen->has(atspi::StateChecked));
    const std::optional<AccessibleNode> picker = showing(tree->nodes(), panelRole, u"Auto-collapse delay"_s);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->description, u"5 seconds"_s) << "the picker's value";

    // The second shutter: selected and checked, its value said.
    const QString second = u"Select and preview Fujifilm X100S shutter"_s;
    act(radioButton, second);
    std::optional<AccessibleNode> tile;
    EXPECT_TRUE(waitFor([&] {
        tile = showing(tree->nodes(), radioButton, second);
        return tile && tile->has(atspi::StateChecked);
    }, bound::accessibleAnswers));
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->has(atspi::StateSelected));
    EXPECT_TRUE(tile->description.startsWith(u"Selected. "_s)) << tile->description.toStdString();
    const std::optional<AccessibleNode> first =
        showing(tree->nodes(), radioButton, u"Select and preview Fujifilm X-T3 shutter"_s);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->has(atspi::StateChecked));
    EXPECT_EQ(preferences().value(u"captureShutterSound"_s), u"fujifilm-x100s"_s);
    // The volume says its percentage.
    const std::optional<AccessibleNode> volume = showing(tree->nodes(), slider, u"Sound volume"_s);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->value, 65.0);
    EXPECT_TRUE(volume->description.startsWith(u"65 percent. "_s)) << volume->description.toStdString();

    act(pushButton, u"Back to shot shelf"_s);
    ASSERT_TRUE(tree->waitForShowing(panelRole, u"Shot shelf, 2 saved shots"_s)) << "back did not return to the shelf";

    // Selection: a thumbnail's value says its place.
    act(pushButton, u"Select multiple shots to copy together"_s);
    std::optional<AccessibleNode> chosen = tree->waitFor([](const AccessibleNode& node) {
        return node.isShowing() && isThumbnail(node) && node.description.startsWith(u"Not selected. "_s);
    });
    ASSERT_TRUE(chosen) << "selection mode did not start";
    ASSERT_TRUE(tree->doAction(*chosen, press));
    EXPECT_TRUE(waitFor([&] {
        chosen = tree->reread(*chosen);
        return chosen && chosen->description.startsWith(u"Selected shot 1. "_s);
    }, bound::accessibleAnswers)) << (chosen ? chosen->description.toStdString() : std::string("gone"));
    EXPECT_TRUE(chosen && chosen->has(atspi::StateSelected));
    saveScreenAs(u"accessibility-selection.png"_s);
}

TEST_F(PanelAccessibilityTest, TheWheelScrollsTheSettingsPastTheVolumeSliderAndLeavesTheVolume)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openSettings());
    const std::optional<TopWindow> panel = panelOf(app->pid());
    ASSERT_TRUE(panel);
    const QString volume = u"Sound volume"_s;
    const auto volumeFrame = [&] {
        const std::optional<AccessibleItem> item = itemNamed(accessibleItems(app->pid()), volume);
        return item ? item->frame.toRect() : QRect();
    };
    // One notch of the wheel at `point`; the slider's frame once the page has moved.
    const auto turnWheel = [&](QPoint point) {
        const QRect before = volumeFrame();
        EXPECT_TRUE(click(point, 5));
        QRect after;
        (void)waitFor([&] { return (after = volumeFrame()) != before; }, 5000);
        return after;
    };

    // Scrolled down from the middle of the page until the slider shows well inside the panel.
    QRect sliderFrame = volumeFrame();
    ASSERT_FALSE(sliderFrame.isEmpty());
    const QPoint middle(sliderFrame.center().x(), panel->frame.center().y());
    for (int notch = 0; notch < 20 && sliderFrame.bottom() > panel->frame.bottom() - 60; ++notch)
        sliderFrame = turnWheel(middle);
    ASSERT_LE(sliderFrame.bottom(), panel->frame.bottom() - 60) << "the page did not scroll to the slider";

    // The pointer comes to rest on the slider; the wheel goes on turning.
    const QPoint onSlider = sliderFrame.center();
    ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(onSlider.x()), QString::number(onSlider.y())}));
    saveScreenAs(u"accessibility-wheel-on-volume.png"_s);
    for (int notch = 0; notch < 3; ++notch)
        sliderFrame = turnWheel(onSlider);
    EXPECT_LT(sliderFrame.top(), onSlider.y() - 20) << "the page scrolled on, past the pointer";
    saveScreenAs(u"accessibility-wheel-past-volume.png"_s);

    const std::optional<AccessibleNode> node = tree->waitForShowing(slider, volume);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->value, 65.0);
    EXPECT_FALSE(preferences().contains(u"captureSoundVolume"_s)) << "the volume stays as it was";
}

TEST_F(PanelAccessibilityTest, TabGoesThroughTheSettingsInOrderAndAnArrowChangesAPicker)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openSettings());
    std::vector<AccessibleNode> controls;
    for (const AccessibleNode& node : tree->nodes())
        if (node.isShowing() && operableRoles.contains(node.role))
            controls.push_back(node);

    // The panel takes the keyboard, as it does for the shortcut recorder.
    const std::optional<TopWindow> panel = panelOf(app->pid());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(xdotool({u"windowfocus"_s, u"--sync"_s, QString::number(panel->id)}));
    const auto tab = [&](const QString& key = u"Tab"_s) {
        EXPECT_TRUE(xdotool({u"key"_s, key}));
        std::optional<AccessibleNode> focus;
        (void)waitFor([&] { return (focus = tree->focused(controls)).has_value(); }, 2000);
        return focus ? focus->name : u"(none)"_s;
    };

    // Auto-collapse is off, so its delay picker is not reached; the last stops depend on the permissions.
    const QStringList expected{u"Collapse when away"_s,       u"Shift + Shift to capture"_s,
                               u"Change capture shortcut"_s,  u"Copy after capture"_s,
                               u"Paste image, then text"_s,   u"Open shelf after capture"_s,
                               u"Collapse after copying"_s,   u"Compact"_s,
                               u"Capture sound"_s,            u"Copy sound"_s,
                               u"Select and preview Fujifilm X-T3 shutter"_s, u"Sound volume"_s};
    // Taking the keyboard may already focus the first control; otherwise the first Tab enters there.
    std::optional<AccessibleNode> first;
    (void)waitFor([&] { return (first = tree->focused(controls)).has_value(); }, 2000);
    QStringList reached{first ? first->name : tab()};
    while (reached.size() < expected.size())
        reached << tab();
    EXPECT_EQ(reached, expected) << reached.join(u" | "_s).toStdString();
    saveScreenAs(u"accessibility-keyboard-volume.png"_s);
    QString next = tab();
    for (int i = 0; i < 5 && next != expected.first(); ++i)
        next = tab();
    EXPECT_EQ(next, expected.first()) << "Tab goes round through the permissions' buttons";

    // Space turns auto-collapse on; the picker is next, and Right chooses its next delay.
    EXPECT_TRUE(xdotool({u"key"_s, u"space"_s}));
    EXPECT_EQ(tab(), u"3s"_s);
    saveScreenAs(u"accessibility-keyboard-picker.png"_s);
    EXPECT_EQ(tab(u"Right"_s), u"5s"_s);
    EXPECT_TRUE(waitFor([&] { return preferences().value(u"autoCollapseDelay"_s).toDouble() == 5; }, bound::reaction));
    const std::optional<AccessibleNode> fiveSeconds = showing(tree->nodes(), radioButton, u"5s"_s);
    ASSERT_TRUE(fiveSeconds);
    EXPECT_TRUE(fiveSeconds->has(atspi::StateChecked));
}

}  // namespace

#endif
