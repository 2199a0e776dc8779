// The store's preferences: defaults, reading with validation and the old both-Shift keys, and what every
// assignment writes, notifies and runs.
#include "CaptureStoreFixture.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

using Value = UserDefaults::Value;

TEST_F(CaptureStoreTest, EmptyDatabaseGivesTheDefaultsAndWritesNothing)
{
    // With an empty database every getter falls back to its built-in default.
    const CaptureStore& s = makeStore();
    EXPECT_TRUE(s.bothShiftEnabled());
    EXPECT_TRUE(s.captureSoundEnabled());
    EXPECT_TRUE(s.copySoundEnabled());
    EXPECT_TRUE(s.collapseAfterCopy());
    EXPECT_TRUE(s.autoCollapseEnabled());
    EXPECT_EQ(s.autoCollapseDelay(), 3.0);
    EXPECT_FALSE(s.autoCopyCapture());
    EXPECT_FALSE(s.pasteImageThenText());
    EXPECT_TRUE(s.openShelfAfterCapture());
    EXPECT_EQ(s.captureSoundVolume(), 0.65);
    EXPECT_EQ(s.captureShutterSound(), CaptureShutterSound::defaultSound());
    EXPECT_EQ(s.batchContextStyle(), BatchContextStyle::compact);
    EXPECT_EQ(s.captureShortcut(), CaptureShortcut::defaultShortcut());

    // Nothing is written, and the players start with the shutter and volume.
    EXPECT_EQ(preferences.writes, QStringList{});
    // Reading a default does not write it back, so the key is still absent.
    EXPECT_FALSE(preferences.value(u"bothShiftEnabled"_s));
    // The capture player is told the shutter before the volume. The copy player gets only the
    // volume, because the shutter choice applies only to the capture sound.
    EXPECT_EQ(captureSound->calls, (QStringList{u"select fujifilm-xt3"_s, u"volume 0.65"_s}));
    EXPECT_EQ(copySound->calls, QStringList{u"volume 0.65"_s});

    // Nothing else starts: no timer, no observer, no assisted-paste call.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    // Construction does not read permissions, so the two granted flags checked below start false.
    EXPECT_FALSE(frontApplications.isObserved());
    EXPECT_TRUE(assistedPaste.calls.isEmpty());
    EXPECT_EQ(permissions.statusReads, 0);
    // The other state starts as documented.
    EXPECT_FALSE(s.isExpanded());
    EXPECT_EQ(s.page(), NotchPage::shelf);
    EXPECT_TRUE(s.shortcutAvailable());
    EXPECT_FALSE(s.bothShiftAvailable());
    // The notch geometry starts at 32 by 190 until a setter replaces it.
    EXPECT_EQ(s.notchHeight(), 32);
    EXPECT_EQ(s.notchWidth(), 190);
    EXPECT_FALSE(s.accessibilityGranted());
    EXPECT_FALSE(s.screenRecordingGranted());
    EXPECT_TRUE(s.autoCollectCaptures());
    EXPECT_FALSE(s.statusMessage());
    EXPECT_FALSE(s.statusNotice());
}

TEST_F(CaptureStoreTest, BothShiftFallsBackToTheOlderKeysAndIsCarriedOverToTheCurrentOne)
{
    // Each case seeds some mix of the current and older keys. carriedOver says whether
    // construction writes the resolved value under bothShiftEnabled. Only the case where the
    // current key already holds a Boolean expects no write.
    struct Case {
        const char* name;
        std::vector<std::pair<QString, Value>> stored;
        bool expected;
        bool carriedOver = true;  // written under the current key
    };
    // A non-Boolean value under the current key is ignored and the older keys decide. When both
    // older keys are present, doubleShiftEnabled is used before doubleCommandEnabled, so true
    // beats the stored false.
    const std::vector<Case> cases = {
        {"older double-Shift key off", {{u"doubleShiftEnabled"_s, Value(false)}}, false},
        {"oldest double-Command key on", {{u"doubleCommandEnabled"_s, Value(true)}}, true},
        {"oldest double-Command key off", {{u"doubleCommandEnabled"_s, Value(false)}}, false},
        {"text under the current key counts as missing",
         {{u"bothShiftEnabled"_s, Value(u"no"_s)}, {u"doubleShiftEnabled"_s, Value(false)}},
         false},
        {"current key wins", {{u"bothShiftEnabled"_s, Value(false)}, {u"doubleShiftEnabled"_s, Value(true)}}, false,
         false},
        {"double-Shift before double-Command",
         {{u"doubleShiftEnabled"_s, Value(true)}, {u"doubleCommandEnabled"_s, Value(false)}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three keys are cleared first, so a value carried over by the previous case cannot
        // leak into this one.
        for (const QString& key : {u"bothShiftEnabled"_s, u"doubleShiftEnabled"_s, u"doubleCommandEnabled"_s})
            preferences.remove(key);
        for (const auto& [key, value] : c.stored)
            preferences.setValue(key, value);
        // Writes are cleared after seeding, so the check below counts only writes made while the
        // store is constructed.
        preferences.writes.clear();
        makeStore();
        EXPECT_EQ(store->bothShiftEnabled(), c.expected);
        // The carried-over value can be read back under the current key.
        EXPECT_EQ(preferences.boolValue(u"bothShiftEnabled"_s), c.expected);
        // The older keys are read only.
        EXPECT_EQ(preferences.writes, c.carriedOver ? QStringList{u"bothShiftEnabled"_s} : QStringList{});
        // Destroying the store lets the next makeStore() construct a new one that reads the
        // reseeded keys.
        store.reset();
    }
}

TEST_F(CaptureStoreTest, StoredValuesAreValidatedWhenRead)
{
    using Read = std::function<QString(const CaptureStore&)>;
    // Each reader turns a getter into text so one table can compare values of mixed types;
    // QString::number prints 3.0 as "3" and 0.65 as "0.65".
    const Read delay = [](const CaptureStore& s) { return QString::number(s.autoCollapseDelay()); };
    const Read volume = [](const CaptureStore& s) { return QString::number(s.captureSoundVolume()); };
    const Read style = [](const CaptureStore& s) { return rawValue(s.batchContextStyle()); };
    const Read shutter = [](const CaptureStore& s) { return s.captureShutterSound().rawValue(); };
    const Read copyAfter = [](const CaptureStore& s) { return s.autoCopyCapture() ? u"on"_s : u"off"_s; };
    const Read sound = [](const CaptureStore& s) { return s.captureSoundEnabled() ? u"on"_s : u"off"_s; };
    const Read shortcut = [](const CaptureStore& s) {
        return QString::number(s.captureShortcut().keyCode()) + u'/' + QString::number(s.captureShortcut().carbonModifiers());
    };
    struct Case {
        const char* name;
        QString key;
        Value stored;
        Read read;
        QString expected;
    };
    // For the delay, the cases show 2 and 10 staying while 4, 2.5 and a textual "10" all become 3.
    // Volume is clamped to 0–1, and NaN or a non-number gives 0.65. The style must be the exact,
    // case-sensitive string "full"; bytes do not count. The shortcut is stored as JSON bytes. An
    // undecodable value falls back to the default 19/768, and so does a stored modifier value of
    // 512, while 2304 is kept.
    const std::vector<Case> cases = {
        {"delay 10 stays", u"autoCollapseDelay"_s, Value(10.0), delay, u"10"_s},
        {"delay 2 stays", u"autoCollapseDelay"_s, Value(2.0), delay, u"2"_s},
        {"delay 4 becomes 3", u"autoCollapseDelay"_s, Value(4.0), delay, u"3"_s},
        {"delay 2.5 becomes 3", u"autoCollapseDelay"_s, Value(2.5), delay, u"3"_s},
        {"delay as text becomes 3", u"autoCollapseDelay"_s, Value(u"10"_s), delay, u"3"_s},
        {"volume 1.5 becomes 1", u"captureSoundVolume"_s, Value(1.5), volume, u"1"_s},
        {"volume -0.2 becomes 0", u"captureSoundVolume"_s, Value(-0.2), volume, u"0"_s},
        {"volume 0.3 stays", u"captureSoundVolume"_s, Value(0.3), volume, u"0.3"_s},
        {"volume NaN becomes 0.65", u"captureSoundVolume"_s, Value(std::nan("")), volume, u"0.65"_s},
        {"volume as a Boolean becomes 0.65", u"captureSoundVolume"_s, Value(true), volume, u"0.65"_s},
        {"style full", u"batchContextStyle"_s, Value(u"full"_s), style, u"full"_s},
        {"style Full is compact", u"batchContextStyle"_s, Value(u"Full"_s), style, u"compact"_s},
        {"style as bytes is compact", u"batchContextStyle"_s, Value(QByteArray("full")), style, u"compact"_s},
        {"shutter X100S", u"captureShutterSound"_s, Value(u"fujifilm-x100s"_s), shutter, u"fujifilm-x100s"_s},
        {"unknown shutter is the default", u"captureShutterSound"_s, Value(u"x100s"_s), shutter, u"fujifilm-xt3"_s},
        {"Boolean on", u"autoCopyCapture"_s, Value(true), copyAfter, u"on"_s},
        {"Boolean as text is missing", u"autoCopyCapture"_s, Value(u"true"_s), copyAfter, u"off"_s},
        {"Boolean as a number is missing", u"captureSoundEnabled"_s, Value(0.0), sound, u"on"_s},
        {"shortcut stored", u"captureShortcut"_s, Value(QByteArray(R"({"keyCode":7,"carbonModifiers":2304})")),
         shortcut, u"7/2304"_s},
        {"undecodable shortcut is the default", u"captureShortcut"_s, Value(QByteArray("{")), shortcut, u"19/768"_s},
        {"shortcut without a modifier is the default", u"captureShortcut"_s,
         Value(QByteArray(R"({"keyCode":7,"carbonModifiers":512})")), shortcut, u"19/768"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.remove(c.key);
        preferences.setValue(c.key, c.stored);
        // The test's own key is added after clearing, so the expected count is exactly one. Any
        // write the store made during construction would raise it to two.
        preferences.writes.clear();
        preferences.writes << c.key;
        makeStore();
        // Comparing as std::string makes gtest print both values readably when they differ.
        EXPECT_EQ(c.read(*store).toStdString(), c.expected.toStdString());
        // A corrected value stays stored as it was until the next assignment writes it.
        EXPECT_EQ(preferences.writes.count(c.key), 1) << "only the test's own write";
        store.reset();
        // Removing the key keeps it from affecting a later case that uses a different key.
        preferences.remove(c.key);
    }
}

TEST_F(CaptureStoreTest, AssignmentsAreValidatedWrittenAndPassedOn)
{
    // The player logs are cleared after construction, so only the effects of the assignments below
    // are checked.
    makeStore();
    captureSound->calls.clear();
    copySound->calls.clear();

    // The setter validates like the reader does: 7 is not accepted, so 3 is both kept and written,
    // while 5 is accepted unchanged.
    store->setAutoCollapseDelay(7);
    EXPECT_EQ(store->autoCollapseDelay(), 3.0);
    EXPECT_EQ(preferences.numberValue(u"autoCollapseDelay"_s), 3.0);
    store->setAutoCollapseDelay(5);
    EXPECT_EQ(store->autoCollapseDelay(), 5.0);
    EXPECT_EQ(preferences.numberValue(u"autoCollapseDelay"_s), 5.0);

    struct VolumeCase {
        double assigned;
        double expected;
    };
    // Finite values are clamped to 0–1, but NaN and both infinities become 0.65 rather than being
    // clamped to 1 or 0.
    for (const VolumeCase c : {VolumeCase{1.5, 1}, VolumeCase{-3, 0}, VolumeCase{std::nan(""), 0.65},
                               VolumeCase{std::numeric_limits<double>::infinity(), 0.65},
                               VolumeCase{-std::numeric_limits<double>::infinity(), 0.65}, VolumeCase{0.2, 0.2}}) {
        SCOPED_TRACE(c.assigned);
        captureSound->volumes.clear();
        copySound->volumes.clear();
        store->setCaptureSoundVolume(c.assigned);
        EXPECT_EQ(store->captureSoundVolume(), c.expected);
        EXPECT_EQ(preferences.numberValue(u"captureSoundVolume"_s), c.expected);
        // Each assignment pushes exactly one volume, as a float, to both players, including the
        // corrected value.
        EXPECT_EQ(captureSound->volumes, std::vector<float>{float(c.expected)});
        EXPECT_EQ(copySound->volumes, std::vector<float>{float(c.expected)});
    }

    store->setCaptureShutterSound(CaptureShutterSound::finepixF11);
    EXPECT_EQ(preferences.stringValue(u"captureShutterSound"_s), u"fujifilm-finepix-f11"_s);
    // Only the capture player receives the shutter selection.
    EXPECT_EQ(captureSound->selections.back(), CaptureShutterSound::finepixF11);

    store->setBatchContextStyle(BatchContextStyle::full);
    EXPECT_EQ(preferences.stringValue(u"batchContextStyle"_s), u"full"_s);
}

TEST_F(CaptureStoreTest, EveryPreferenceWriteIsStoredEvenUnchangedAndNotifiesOnlyOnChange)
{
    struct Case {
        const char* name;
        QString key;
        std::function<void(CaptureStore&)> assignNew;
        void (CaptureStore::*signal)();
        Value stored;
    };
    // Each assigned value differs from the default checked in the first test, so the first
    // assignment always counts as a change.
    const std::vector<Case> cases = {
        {"both Shift", u"bothShiftEnabled"_s, [](CaptureStore& s) { s.setBothShiftEnabled(false); },
         &CaptureStore::bothShiftEnabledChanged, Value(false)},
        {"capture sound", u"captureSoundEnabled"_s, [](CaptureStore& s) { s.setCaptureSoundEnabled(false); },
         &CaptureStore::captureSoundEnabledChanged, Value(false)},
        {"copy sound", u"copySoundEnabled"_s, [](CaptureStore& s) { s.setCopySoundEnabled(false); },
         &CaptureStore::copySoundEnabledChanged, Value(false)},
        {"collapse after copy", u"collapseAfterCopy"_s, [](CaptureStore& s) { s.setCollapseAfterCopy(false); },
         &CaptureStore::collapseAfterCopyChanged, Value(false)},
        {"auto-collapse", u"autoCollapseEnabled"_s, [](CaptureStore& s) { s.setAutoCollapseEnabled(false); },
         &CaptureStore::autoCollapseEnabledChanged, Value(false)},
        {"auto-collapse delay", u"autoCollapseDelay"_s, [](CaptureStore& s) { s.setAutoCollapseDelay(10); },
         &CaptureStore::autoCollapseDelayChanged, Value(10.0)},
        {"auto-copy", u"autoCopyCapture"_s, [](CaptureStore& s) { s.setAutoCopyCapture(true); },
         &CaptureStore::autoCopyCaptureChanged, Value(true)},
        {"paste image then text", u"pasteImageThenText"_s, [](CaptureStore& s) { s.setPasteImageThenText(true); },
         &CaptureStore::pasteImageThenTextChanged, Value(true)},
        {"open shelf after capture", u"openShelfAfterCapture"_s,
         [](CaptureStore& s) { s.setOpenShelfAfterCapture(false); }, &CaptureStore::openShelfAfterCaptureChanged,
         Value(false)},
        {"volume", u"captureSoundVolume"_s, [](CaptureStore& s) { s.setCaptureSoundVolume(0.25); },
         &CaptureStore::captureSoundVolumeChanged, Value(0.25)},
        {"shutter", u"captureShutterSound"_s,
         [](CaptureStore& s) { s.setCaptureShutterSound(CaptureShutterSound::x100s); },
         &CaptureStore::captureShutterSoundChanged, Value(u"fujifilm-x100s"_s)},
        {"batch context style", u"batchContextStyle"_s,
         [](CaptureStore& s) { s.setBatchContextStyle(BatchContextStyle::full); },
         &CaptureStore::batchContextStyleChanged, Value(u"full"_s)},
    };
    // One store serves every case; each case touches a different key, so earlier cases do not
    // disturb later ones.
    makeStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh spy per case counts only this property's signal.
        QSignalSpy spy(store.get(), c.signal);
        preferences.writes.clear();
        c.assignNew(*store);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(preferences.value(c.key), c.stored);
        // Assigning the same value again emits nothing, but the writes below show the key is
        // stored a second time.
        c.assignNew(*store);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(preferences.writes, (QStringList{c.key, c.key}));
    }
}

TEST_F(CaptureStoreTest, UnchangedAssignmentsStillRunTheirSteps)
{
    makeStore();
    // logHooks records the store's side-effect hooks into log.
    logHooks();
    // true is already the default, yet each call still runs the shortcut-settings step.
    store->setBothShiftEnabled(true);
    store->setBothShiftEnabled(true);
    EXPECT_EQ(log, (QStringList{u"shortcut settings"_s, u"shortcut settings"_s}));

    // Each false assignment cancels assisted paste, even when nothing changes; switching it to
    // true does not cancel.
    store->setPasteImageThenText(false);
    store->setPasteImageThenText(false);
    store->setPasteImageThenText(true);
    EXPECT_EQ(assistedPaste.calls, (QStringList{u"cancel"_s, u"cancel"_s}));

    captureSound->calls.clear();
    // XT3 and 0.65 are the current values, yet the capture player is told both again, in
    // select-then-volume order.
    store->setCaptureShutterSound(CaptureShutterSound::xt3);
    store->setCaptureSoundVolume(0.65);
    EXPECT_EQ(captureSound->calls, (QStringList{u"select fujifilm-xt3"_s, u"volume 0.65"_s}));
}

TEST_F(CaptureStoreTest, OtherPropertiesNotifyOnlyWhenTheirValueChanges)
{
    makeStore();
    struct Case {
        const char* name;
        std::function<void(CaptureStore&)> assign;
        void (CaptureStore::*signal)();
    };
    // Every value differs from the state the store starts in (for example notch height 37 against
    // 32), so exactly the first call of each pair is a change.
    const std::vector<Case> cases = {
        {"shortcut error", [](CaptureStore& s) { s.setShortcutError(u"Taken."_s); }, &CaptureStore::shortcutErrorChanged},
        {"shortcut available", [](CaptureStore& s) { s.setShortcutAvailable(false); },
         &CaptureStore::shortcutAvailableChanged},
        {"both Shift available", [](CaptureStore& s) { s.setBothShiftAvailable(true); },
         &CaptureStore::bothShiftAvailableChanged},
        {"drop targeted", [](CaptureStore& s) { s.setDropTargeted(true); }, &CaptureStore::isDropTargetedChanged},
        {"notch height", [](CaptureStore& s) { s.setNotchHeight(37); }, &CaptureStore::notchHeightChanged},
        {"notch width", [](CaptureStore& s) { s.setNotchWidth(200); }, &CaptureStore::notchWidthChanged},
        {"status message", [](CaptureStore& s) { s.setStatusMessage(u"Removed Notes shot."_s); },
         &CaptureStore::statusMessageChanged},
        {"recording", [](CaptureStore& s) { s.setRecordingShortcut(true); }, &CaptureStore::isRecordingShortcutChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy spy(store.get(), c.signal);
        c.assign(*store);
        c.assign(*store);
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST_F(CaptureStoreTest, RecordingHookFollowsChangesOnly)
{
    makeStore();
    logHooks();
    // The error is set first so that the test can see recording clear it.
    store->setShortcutError(u"That shortcut is already in use. Try another combination."_s);
    store->setRecordingShortcut(true);
    store->setRecordingShortcut(true);
    // The hook fires only on a real change, so the repeated true adds nothing.
    EXPECT_EQ(log, QStringList{u"recording on"_s});
    // Recording clears the last error and ends any assisted paste.
    EXPECT_FALSE(store->shortcutError());
    EXPECT_EQ(assistedPaste.calls, QStringList{u"cancel"_s});

    store->setRecordingShortcut(false);
    store->setRecordingShortcut(false);
    EXPECT_EQ(log, (QStringList{u"recording on"_s, u"recording off"_s}));
    // Turning recording off does not cancel assisted paste again.
    EXPECT_EQ(assistedPaste.calls, QStringList{u"cancel"_s});
}

TEST_F(CaptureStoreTest, CaptureHintsFollowBothShiftPermissionAndShortcut)
{
    // The label is "Shift + Shift" only when the chord is enabled, Accessibility is granted and
    // the chord is available; whether the hot key is free does not matter then.
    // hasAvailableCaptureShortcut is false only when neither the chord nor the hot key can be
    // used, as in the "neither" case.
    struct Case {
        const char* name;
        bool bothShiftEnabled, accessibility, bothShiftAvailable, shortcutAvailable;
        QString label, help;
        bool hasShortcut;
    };
    const QString shortcutHelp = u"Press Ctrl+Shift+2 to capture the frontmost app."_s;
    const std::vector<Case> cases = {
        {"chord usable", true, true, true, true, u"Shift + Shift"_s,
         u"Press left Shift + right Shift together to capture the frontmost app."_s, true},
        {"chord without Accessibility", true, false, true, true, u"Ctrl+Shift+2"_s, shortcutHelp, true},
        {"chord switched off", false, true, true, true, u"Ctrl+Shift+2"_s, shortcutHelp, true},
        {"chord not running", true, true, false, true, u"Ctrl+Shift+2"_s, shortcutHelp, true},
        {"chord usable, hot key taken", true, true, true, false, u"Shift + Shift"_s,
         u"Press left Shift + right Shift together to capture the frontmost app."_s, true},
        {"neither", true, false, true, false, u"Ctrl+Shift+2"_s, shortcutHelp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Permissions are seeded before construction, but the store takes them in only through the
        // refreshPermissions() call below.
        permissions.current = {.accessibility = c.accessibility, .screenRecording = true};
        makeStore();
        // The spy starts after construction, so it counts only hint changes caused by the setters
        // that follow.
        QSignalSpy hints(store.get(), &CaptureStore::captureHintsChanged);
        store->setBothShiftEnabled(c.bothShiftEnabled);
        store->refreshPermissions();
        store->setBothShiftAvailable(c.bothShiftAvailable);
        store->setShortcutAvailable(c.shortcutAvailable);
        // The default shortcut's label is the same in every case; only the hint chooses between it
        // and the chord.
        EXPECT_EQ(store->captureShortcutLabel(), u"Ctrl+Shift+2"_s);
        EXPECT_EQ(store->captureHintLabel().toStdString(), c.label.toStdString());
        EXPECT_EQ(store->captureHintHelp().toStdString(), c.help.toStdString());
        EXPECT_EQ(store->hasAvailableCaptureShortcut(), c.hasShortcut);
        EXPECT_EQ(store->usesBothShiftForCaptureHint(), c.label == u"Shift + Shift"_s);
        // At least one signal is expected because each case changes at least one input; the exact
        // count depends on how many setters change a value.
        EXPECT_GE(hints.count(), 1);
        store.reset();
    }
}

}  // namespace
