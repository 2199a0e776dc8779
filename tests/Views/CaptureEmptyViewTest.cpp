/*
 * Tests the settings page against the store through the SettingsViewTest fixture. It covers the
 * order of the sections, the permission rows and texts for each grant state, and the buttons that
 * request permissions, refresh or reopen. It also covers the shortcut warning, the switches,
 * pickers and volume slider writing through to the store and the preferences, wheel scrolling over
 * the slider, and the shutter tiles with their styles and motion. Where a store is rebuilt, page
 * and window are reset first and makeStore reads back the same preferences.
 */
#include "SettingsViewFixture.h"

#include "Views/SafeText.h"
#include "Views/SettingsPageContent.h"
#include "Views/ShutterSoundPickerView.h"

#include "Platform/Linux/JsonFileUserDefaults.h"
#include "Support/FullDisk.h"

#include <QEnterEvent>

#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

namespace corvalume::testing {
namespace {

using namespace Qt::StringLiterals;
using SettingsControls::WrappingLabel;

TEST_F(SettingsViewTest, SectionsStandInTheirOrderAndTheColumnScrollsFromTheTop)
{
    showPage();
    const QStringList expected{u"settings.autoCollapse"_s, u"settings.shortcuts"_s, u"settings.behavior"_s,
                               u"settings.batch"_s, u"settings.sounds"_s};
    auto* column = qobject_cast<QVBoxLayout*>(page->widget()->layout());
    ASSERT_NE(column, nullptr);
    QStringList order;
    for (int i = 0; i < column->count(); ++i) {
        // Only widgets with an object name count, so spacers and unnamed items in the column are
        // skipped.
        if (QWidget* item = column->itemAt(i)->widget(); item && !item->objectName().isEmpty())
            order << item->objectName();
    }
    EXPECT_EQ(order.mid(0, 5), expected);
    EXPECT_EQ(order.indexOf(u"settings.permissions.card"_s), 5);
    // The scroll bar is hidden, yet the content is taller than the viewport, so the column still
    // scrolls, and it starts at the top.
    EXPECT_EQ(page->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GT(page->widget()->height(), page->viewport()->height());
    EXPECT_EQ(page->verticalScrollBar()->value(), 0);
}

TEST_F(SettingsViewTest, PermissionsShowTheirStates)
{
    struct Case {
        const char* name;
        bool accessibility;
        bool screenRecording;
        bool read = true;  // false: the store has not read them yet, so it knows of none
    };
    for (const Case& c : {Case{"both granted", true, true}, Case{"only screen recording", false, true},
                          Case{"neither", false, false}, Case{"only accessibility", true, false},
                          Case{"not read yet", false, false, false}}) {
        SCOPED_TRACE(c.name);
        // In the not-read case the fake grants both, yet neither may show as allowed, because the
        // store is rebuilt without reading them.
        permissions.current = {.accessibility = c.read ? c.accessibility : true,
                               .screenRecording = c.read ? c.screenRecording : true};
        if (c.read) {
            prepareStore();
        } else {
            // The page and window are dropped before makeStore replaces the store they were built
            // on.
            page.reset();
            window.reset();
            makeStore();
        }
        showPage();
        // Both grants are needed for ready; only then is reopen hidden and the introduction and
        // footer show their ready texts.
        const bool ready = c.accessibility && c.screenRecording;
        const QWidget& p = *page;
        EXPECT_EQ(child(p, u"settings.permissions.accessibility.allowed"_s)->isVisibleTo(&p), c.accessibility);
        EXPECT_EQ(child(p, u"settings.permissions.accessibility.enable"_s)->isVisibleTo(&p), !c.accessibility);
        EXPECT_EQ(child(p, u"settings.permissions.screenRecording.allowed"_s)->isVisibleTo(&p), c.screenRecording);
        EXPECT_EQ(child(p, u"settings.permissions.screenRecording.enable"_s)->isVisibleTo(&p), !c.screenRecording);
        EXPECT_EQ(child(p, u"settings.permissions.reopen"_s)->isVisibleTo(&p), !ready);
        EXPECT_TRUE(child(p, u"settings.permissions.refresh"_s)->isVisibleTo(&p));
        EXPECT_EQ(child<WrappingLabel>(p, u"settings.permissions.introduction"_s)->text(),
                  ready ? store->captureHintHelp()
                        : u"Allow Corvalume in Settings to capture app images, text, and controls."_s);
        EXPECT_EQ(child<WrappingLabel>(p, u"settings.permissions.footer"_s)->text(),
                  ready ? u"Recent shots stay in memory until you quit."_s
                        : u"Already enabled? Reopen to refresh system access."_s);
    }
}

TEST_F(SettingsViewTest, PermissionButtonsGoThroughTheStore)
{
    permissions.current = {.accessibility = false, .screenRecording = false};
    store->refreshPermissions();
    // Replaced so a reopen press can be seen in log.
    store->onReopen = [this] { log << u"reopen"_s; };
    showPage();
    auto* enableAccessibility = child<QAbstractButton>(*page, u"settings.permissions.accessibility.enable"_s);
    auto* enableScreen = child<QAbstractButton>(*page, u"settings.permissions.screenRecording.enable"_s);
    EXPECT_EQ(enableAccessibility->accessibleName(), u"Enable Accessibility"_s);
    EXPECT_EQ(enableScreen->accessibleName(), u"Enable Screen Recording"_s);
    EXPECT_EQ(SafeText::toolTipText(child(*page, u"settings.permissions.reopen"_s)->toolTip()),
              u"Restart Corvalume after a permission change. Session captures will be cleared."_s);

    click(enableScreen);
    EXPECT_EQ(permissions.log, QStringList{u"request screen recording"_s});
    // Requesting a permission collapses the panel.
    EXPECT_FALSE(store->isExpanded());

    // The grant shows without pressing anything else once the store reads it.
    permissions.current = {.accessibility = true, .screenRecording = true};
    const int reads = permissions.statusReads;
    click(child<QAbstractButton>(*page, u"settings.permissions.refresh"_s));
    // Refresh must read the status again; the page then shows screen recording allowed and hides
    // reopen.
    EXPECT_GT(permissions.statusReads, reads);
    EXPECT_TRUE(child(*page, u"settings.permissions.screenRecording.allowed"_s)->isVisibleTo(page.get()));
    EXPECT_FALSE(child(*page, u"settings.permissions.reopen"_s)->isVisibleTo(page.get()));

    permissions.current = {.accessibility = false, .screenRecording = true};
    store->refreshPermissions();
    click(enableAccessibility);
    EXPECT_EQ(permissions.log.last(), u"request accessibility"_s);
    click(child<QAbstractButton>(*page, u"settings.permissions.reopen"_s));
    EXPECT_TRUE(log.contains(u"reopen"_s));
}

TEST_F(SettingsViewTest, TheWarningShowsWhenNothingCanCaptureAndNothingRecords)
{
    struct Case {
        const char* name;
        bool bothShiftUsable;
        bool hotKeyRegistered;
        bool recording;
        bool shows;
    };
    // The warning shows only when neither the hot key nor both-Shift can capture and no shortcut
    // is being recorded; the page and the plain showsShortcutWarning must agree on each row.
    const Case cases[] = {
        {"hot key registered", false, true, false, false},
        {"both-Shift usable", true, false, false, false},
        {"nothing usable", false, false, false, true},
        {"nothing usable, recording", false, false, true, false},
    };
    showPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setBothShiftAvailable(c.bothShiftUsable);
        store->setShortcutAvailable(c.hotKeyRegistered);
        store->setRecordingShortcut(c.recording);
        EXPECT_EQ(child(*page, u"settings.shortcutWarning"_s)->isVisibleTo(page.get()), c.shows);
        EXPECT_EQ(SettingsPageContent::showsShortcutWarning(store->hasAvailableCaptureShortcut(), c.recording), c.shows);
        // Recording is switched off after each row, so the next row starts from the same state.
        store->setRecordingShortcut(false);
    }
    store->setShortcutAvailable(false);
    store->setBothShiftAvailable(false);
    // With nothing usable, the feedback line reports the shortcut as unavailable, as an error.
    EXPECT_EQ(feedback(), u"Shortcut unavailable. Choose a different combination."_s);
    EXPECT_TRUE(feedbackIsError());
}

TEST_F(SettingsViewTest, EverySwitchRoundTripsThroughThePreferences)
{
    struct Case {
        const char* objectName;
        const char* key;
        // Pointer to the store getter that must mirror both the switch and its preference key.
        bool (CaptureStore::*read)() const;
    };
    const Case cases[] = {
        {"settings.autoCollapse.enabled", "autoCollapseEnabled", &CaptureStore::autoCollapseEnabled},
        {"settings.shortcuts.bothShift", "bothShiftEnabled", &CaptureStore::bothShiftEnabled},
        {"settings.behavior.autoCopyCapture", "autoCopyCapture", &CaptureStore::autoCopyCapture},
        {"settings.behavior.pasteImageThenText", "pasteImageThenText", &CaptureStore::pasteImageThenText},
        {"settings.behavior.openShelfAfterCapture", "openShelfAfterCapture", &CaptureStore::openShelfAfterCapture},
        {"settings.behavior.collapseAfterCopy", "collapseAfterCopy", &CaptureStore::collapseAfterCopy},
        {"settings.sounds.capture", "captureSoundEnabled", &CaptureStore::captureSoundEnabled},
        {"settings.sounds.copy", "copySoundEnabled", &CaptureStore::copySoundEnabled},
    };
    showPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectName);
        auto* toggle = child<QAbstractButton>(*page, QString::fromLatin1(c.objectName));
        // Each click must flip the store value, the switch and the stored bool together.
        const bool before = ((*store).*c.read)();
        EXPECT_EQ(toggle->isChecked(), before);
        click(toggle);
        EXPECT_EQ(((*store).*c.read)(), !before);
        EXPECT_EQ(toggle->isChecked(), !before);
        EXPECT_EQ(preferences.boolValue(QString::fromLatin1(c.key)), !before);
    }
    // A restart reads what was written.
    page.reset();
    window.reset();
    makeStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(((*store).*c.read)(), preferences.boolValue(QString::fromLatin1(c.key)));
    }
    // A fresh page must then show each switch as the new store holds it.
    showPage();
    for (const Case& c : cases)
        EXPECT_EQ(child<QAbstractButton>(*page, QString::fromLatin1(c.objectName))->isChecked(), ((*store).*c.read)());
}

TEST_F(SettingsViewTest, PickersAndTheVolumeWriteThroughTheStore)
{
    showPage();
    auto* delay = child<SegmentedControl>(*page, u"settings.autoCollapse.delay"_s);
    EXPECT_EQ(delay->labels(), (QStringList{u"2s"_s, u"3s"_s, u"5s"_s, u"10s"_s}));
    // Index 1, 3s, is the default; clicking segment 3 stores 10.0 and is read out as "10 seconds".
    EXPECT_EQ(delay->selectedIndex(), 1);
    QTest::mouseClick(delay, Qt::LeftButton, {}, delay->segmentRect(3).center());
    EXPECT_EQ(store->autoCollapseDelay(), 10.0);
    EXPECT_EQ(preferences.numberValue(u"autoCollapseDelay"_s), 10.0);
    EXPECT_EQ(accessibleText(delay, QAccessible::Value), u"10 seconds"_s);
    // Off: the picker keeps its selection but takes no clicks.
    click(child<QAbstractButton>(*page, u"settings.autoCollapse.enabled"_s));
    EXPECT_FALSE(delay->isEnabled());
    // The selection stays at 3, the 10s chosen above.
    EXPECT_EQ(delay->selectedIndex(), 3);

    auto* style = child<SegmentedControl>(*page, u"settings.batch.style"_s);
    auto* help = child<WrappingLabel>(*page, u"settings.batch.help"_s);
    // Compact is index 0 and full is index 1, stored as the string "full"; setting the style from
    // code moves the control back to index 0.
    EXPECT_EQ(help->text(), corvalume::help(BatchContextStyle::compact));
    QTest::mouseClick(style, Qt::LeftButton, {}, style->segmentRect(1).center());
    EXPECT_EQ(store->batchContextStyle(), BatchContextStyle::full);
    EXPECT_EQ(preferences.stringValue(u"batchContextStyle"_s), u"full"_s);
    EXPECT_EQ(help->text(), u"Include every shot\u2019s complete text, OCR, accessibility tree, and capture notes."_s);
    store->setBatchContextStyle(BatchContextStyle::compact);  // a change made elsewhere shows here
    EXPECT_EQ(style->selectedIndex(), 0);

    auto* volume = child<QSlider>(*page, u"settings.sounds.volume"_s);
    // The slider counts thousandths: 650 is a volume of 0.65, read out as 65 percent, and 500
    // writes 0.5 to the store, the preferences and the capture sound's last volume.
    EXPECT_EQ(volume->value(), 650);
    EXPECT_EQ(accessibleText(volume, QAccessible::Value), u"65 percent"_s);
    volume->setValue(500);
    EXPECT_DOUBLE_EQ(store->captureSoundVolume(), 0.5);
    EXPECT_EQ(preferences.numberValue(u"captureSoundVolume"_s), 0.5);
    EXPECT_EQ(accessibleText(volume, QAccessible::Value), u"50 percent"_s);
    EXPECT_FLOAT_EQ(captureSound->volumes.back(), 0.5f);
}

TEST_F(SettingsViewTest, TheWheelOverTheVolumeSliderScrollsThePage)
{
    showPage();
    auto* volume = child<QSlider>(*page, u"settings.sounds.volume"_s);
    // Brings the slider into view with a 100 px vertical margin, leaving the page room to scroll
    // further.
    page->ensureWidgetVisible(volume, 0, 100);
    QScrollBar* scroll = page->verticalScrollBar();
    const int top = scroll->value();
    ASSERT_LT(top, scroll->maximum()) << "the page can scroll on";

    // Wheel notches down, as the window system delivers them, over the slider's middle.
    for (int notch = 0; notch < 3; ++notch) {
        // The slider's centre is mapped into window coordinates on each pass, because scrolling
        // moves it.
        const QPoint inWindow = volume->mapTo(window.get(), volume->rect().center());
        // A delta of -120 is one notch downward, sent through the window system so it reaches the
        // widget under that point.
        QWindowSystemInterface::handleWheelEvent(window->windowHandle(), QPointF(inWindow),
                                                 QPointF(window->mapToGlobal(inWindow)), QPoint(), QPoint(0, -120));
        QWindowSystemInterface::flushWindowSystemEvents();
    }
    EXPECT_GT(scroll->value(), top) << "the page scrolled";
    // The slider kept 650, the store kept 0.65, and no volume was written to the preferences.
    EXPECT_EQ(volume->value(), 650);
    EXPECT_DOUBLE_EQ(store->captureSoundVolume(), 0.65);
    EXPECT_FALSE(preferences.numberValue(u"captureSoundVolume"_s).has_value());

    // Its keys still move it while it has the keyboard.
    volume->setFocus();
    // One Right key step moves the slider from 650 to 660, so the volume goes from 0.65 to 0.66.
    QTest::keyClick(volume, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(store->captureSoundVolume(), 0.66);
}

TEST(VolumePercentTest, RoundsHalvesAwayFromZero)
{
    // The percent is the volume times 100, rounded to the nearest whole number with halves away
    // from zero: 0.005 gives 1 and 0.994 gives 99.
    const std::pair<double, int> cases[] = {{0.65, 65}, {0.0, 0}, {1.0, 100}, {0.005, 1}, {0.994, 99}};
    for (auto [volume, percent] : cases)
        EXPECT_EQ(SettingsPageContent::volumePercent(volume), percent) << volume;
}

TEST_F(SettingsViewTest, AShutterTileSelectsAndPlaysItsSound)
{
    store->setCaptureSoundEnabled(false);  // the preview plays anyway
    showPage();
    const QString ids[] = {u"fujifilm-xt3"_s, u"fujifilm-x100s"_s, u"fujifilm-finepix-f11"_s};
    // Tiles are found by the shutter sound's id in their object name.
    auto tile = [&](int i) { return child<QAbstractButton>(*page, u"settings.shutter."_s + ids[i]); };
    EXPECT_TRUE(tile(0)->isChecked());
    EXPECT_EQ(accessibleText(tile(0), QAccessible::Value), u"Selected"_s);
    EXPECT_EQ(accessibleText(tile(1), QAccessible::Value), QString());
    EXPECT_EQ(tile(0)->accessibleName(), u"Select and preview Fujifilm X-T3 shutter"_s);
    EXPECT_EQ(SafeText::toolTipText(tile(2)->toolTip()),
              u"Fujifilm FinePix F11. Click to select and hear the shutter at your chosen volume."_s);

    captureSound->calls.clear();
    click(tile(1));
    EXPECT_EQ(store->captureShutterSound(), CaptureShutterSound::x100s);
    EXPECT_EQ(preferences.stringValue(u"captureShutterSound"_s), u"fujifilm-x100s"_s);
    // A click selects the sound in the store and the preferences, then tells the player to select
    // it and play it, in that order.
    EXPECT_EQ(captureSound->calls, (QStringList{u"select fujifilm-x100s"_s, u"play"_s}));
    EXPECT_TRUE(tile(1)->isChecked());
    EXPECT_FALSE(tile(0)->isChecked());

    // The selected tile again: chosen and heard again, and still checked.
    click(tile(1));
    EXPECT_EQ(captureSound->playCount, 2);
    EXPECT_EQ(captureSound->calls.last(), u"play"_s);
    EXPECT_TRUE(tile(1)->isChecked());
    EXPECT_EQ(accessibleText(tile(1), QAccessible::Value), u"Selected"_s);
}

TEST(ShutterTileStyleTest, FollowsSelectionHoverPressAndReduceMotion)
{
    using Style = ShutterSoundPickerView::TileStyle;
    const auto style = &ShutterSoundPickerView::tileStyle;
    // An idle tile has a faint white fill and border and no badge.
    const Style idle = style(false, 0, 0, 0, false);
    EXPECT_EQ(idle.background, QColor::fromRgbF(1, 1, 1, 0.025f));
    EXPECT_EQ(idle.border, QColor::fromRgbF(1, 1, 1, 0.1f));
    EXPECT_FALSE(idle.badge);
    const Style hovered = style(false, 1, 1, 0, false);
    EXPECT_NEAR(hovered.background.alphaF(), 0.055, 0.005);
    EXPECT_NEAR(hovered.border.alphaF(), 0.2, 0.005);
    EXPECT_DOUBLE_EQ(hovered.scale, 1.025);
    EXPECT_DOUBLE_EQ(hovered.offsetY, -1.5);
    // The press case shrinks the tile to 0.98, removes the lift and dims it to 0.8.
    const Style pressed = style(false, 1, 0, 1, false);
    EXPECT_DOUBLE_EQ(pressed.scale, 0.98);
    EXPECT_DOUBLE_EQ(pressed.offsetY, 0);
    EXPECT_DOUBLE_EQ(pressed.opacity, 0.8);
    // Selection adds the badge and the glow, with a stronger border and fill.
    const Style selected = style(true, 1, 1, 0, false);
    EXPECT_TRUE(selected.badge);
    EXPECT_TRUE(selected.glow);
    EXPECT_NEAR(selected.border.alphaF(), 0.65, 0.005);
    EXPECT_EQ(selected.background, QColor::fromRgbF(1, 1, 1, 0.075f));
    // With reduce motion on, the tile neither scales nor lifts, but pressing still dims it to 0.8.
    const Style calm = style(false, 1, 1, 1, true);
    EXPECT_DOUBLE_EQ(calm.scale, 1);
    EXPECT_DOUBLE_EQ(calm.offsetY, 0);
    EXPECT_DOUBLE_EQ(calm.opacity, 0.8);
}

TEST_F(SettingsViewTest, AHoveredTileEasesOnTheFrameClockUnlessMotionIsReduced)
{
    showPage();
    auto* tile = child<QAbstractButton>(*page, u"settings.shutter.fujifilm-x100s"_s);
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
        motion.set(reduce);
        // An enter event sent straight to the tile starts the hover, and runFrames returns how
        // many frames ran until it settled.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(tile, &enter);
        const int frames = runFrames();
        // The hover lift takes 0.15 s: about nine frames at 60 Hz, none with Reduce Motion.
        if (reduce)
            EXPECT_EQ(frames, 0);
        else
            EXPECT_NEAR(frames, 9, 2);
        // Leaving, then running the frames out, returns the tile to rest before the next pass.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tile, &leave);
        runFrames();
    }
}

TEST_F(SettingsViewTest, AnUnwritableDefaultsFileStillChangesTheSessionsSettings)
{
    FullDisk disk;
    // The test is skipped with FullDisk's reason when no full disk can be mounted.
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    JsonFileUserDefaults file(disk.path() + u"/settings.json"_s);
    // The disk is filled after the defaults file is set up on it.
    ASSERT_TRUE(disk.fill());
    page.reset();
    window.reset();
    // The store uses the file-backed preferences instead of the fixture's, and a shortcut
    // registrar that always succeeds.
    store = std::make_unique<CaptureStore>(services({.preferences = &file}));
    store->onRegisterShortcut = [](const CaptureShortcut&) { return RegistrationResult::success(); };
    showPage();

    auto* autoCopy = child<QAbstractButton>(*page, u"settings.behavior.autoCopyCapture"_s);
    click(autoCopy);
    // The switch still changes the session's value even though it cannot be saved.
    EXPECT_TRUE(store->autoCopyCapture());
    EXPECT_TRUE(autoCopy->isChecked());

    startRecording();
    key(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45);
    // Recording Ctrl+Alt+K still sets the shortcut, ends recording and releases the keyboard grab.
    EXPECT_EQ(store->captureShortcut().displayString(nullptr), u"Ctrl+Alt+K"_s);
    EXPECT_FALSE(store->isRecordingShortcut());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

}  // namespace
}  // namespace corvalume::testing
