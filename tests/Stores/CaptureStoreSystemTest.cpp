// Start and stop, the front application a capture aims at, the permissions and the shortcut setting.
#include "CaptureStoreFixture.h"

#include <QSignalSpy>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// Renders a target as "pid appName bundleIdentifier", with " window N" appended when a window is
// set, so each case compares a single string and a failure shows every field at once.
QString targetText(const std::optional<CaptureTarget>& target)
{
    // An absent target prints as "none", which keeps a failure readable when a test expected some
    // target.
    if (!target)
        return u"none"_s;
    const QString text = u"%1 %2 %3"_s.arg(target->pid).arg(target->appName, target->bundleIdentifier);
    // A zero window counts as none here, so only targets aimed at a window carry the suffix, as in
    // the "window 4711" case below.
    return target->window ? text + u" window %1"_s.arg(target->window) : text;
}

TEST_F(CaptureStoreTest, StartAimsAtTheFrontApplicationAndReadsThePermissions)
{
    frontApplications.frontmost = application(otherPid());
    permissions.current = {.accessibility = false, .screenRecording = true};
    makeStore();
    logHooks();
    // start reads the front application and the permissions at once, so the target and both flags
    // are checked right after the call, with no scheduler run.
    store->start();
    EXPECT_EQ(targetText(store->lastExternalTarget()), u"%1 Text Editor org.example.editor"_s.arg(otherPid()));
    EXPECT_FALSE(store->accessibilityGranted());
    EXPECT_TRUE(store->screenRecordingGranted());
    // During start, the shortcut-settings hook runs exactly once, and no other hook appears.
    EXPECT_EQ(log, QStringList{u"shortcut settings"_s});
    // start also subscribes to activations; later tests rely on this, and stop must undo it.
    EXPECT_TRUE(frontApplications.isObserved());
}

TEST_F(CaptureStoreTest, OnlyRegularApplicationsOtherThanThisOneBecomeTheTarget)
{
    // The test's own process id stands in for this application, which must never become the
    // target.
    const qint32 self = qint32(QCoreApplication::applicationPid());
    struct Case {
        const char* name;
        std::optional<RunningApplication> activated;
        QString expected;  // the target afterwards; the previous one is "<other> Mail org.example.mail"
    };
    const QString previous = u"%1 Mail org.example.mail"_s.arg(otherPid());
    // Together the cases show the rules. Nothing, this process or an accessory app keeps the
    // previous target. A missing or empty name falls back to "Application", and a missing
    // identifier prints as empty. Process 0 is taken only with a window, while a known process
    // drops its window.
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, previous},
        {"this application", application(self), previous},
        {"an accessory application", RunningApplication{otherPid() + 1, false, u"Clock"_s, u"clock"_s}, previous},
        {"a regular application", application(otherPid() + 2),
         u"%1 Text Editor org.example.editor"_s.arg(otherPid() + 2)},
        {"no name", RunningApplication{otherPid() + 3, true, std::nullopt, u"xterm"_s},
         u"%1 Application xterm"_s.arg(otherPid() + 3)},
        {"an empty name", RunningApplication{otherPid() + 4, true, QString(), u"xterm"_s},
         u"%1 Application xterm"_s.arg(otherPid() + 4)},
        {"no identifier", RunningApplication{otherPid() + 5, true, u"Tool"_s, std::nullopt},
         u"%1 Tool "_s.arg(otherPid() + 5)},
        {"a window of no known process: aimed at by itself",
         RunningApplication{0, true, u"Xmessage"_s, u"xmessage"_s, 4711}, u"0 Xmessage xmessage window 4711"_s},
        {"no process and no window", RunningApplication{0, true, u"Xmessage"_s, u"xmessage"_s}, previous},
        {"a window of a known process: aimed at by its process",
         RunningApplication{otherPid() + 6, true, u"Tool"_s, u"tool"_s, 4711}, u"%1 Tool tool"_s.arg(otherPid() + 6)},
    };
    makeStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first aims at Mail, so a case that changes nothing is seen keeping that target
        // and not one left behind by an earlier case.
        store->updateTarget(application(otherPid(), u"Mail"_s, u"org.example.mail"_s));
        store->updateTarget(c.activated);
        // Comparing as std::string lets gtest print both texts when they differ.
        EXPECT_EQ(targetText(store->lastExternalTarget()).toStdString(), c.expected.toStdString());
    }
}

TEST_F(CaptureStoreTest, EachActivationUpdatesTheTargetAndThePermissionsAfterwards)
{
    makeStore();
    logHooks();
    store->start();
    // Clearing the log drops start's own hook call, so only hooks that activations cause are
    // counted.
    log.clear();
    const int reads = permissions.statusReads;

    frontApplications.activate(application(otherPid()));
    EXPECT_FALSE(store->lastExternalTarget()) << "handled on a later turn, not inside the notification";
    scheduler.runUntilIdle();
    EXPECT_EQ(store->lastExternalTarget()->pid, otherPid());
    // Each handled activation reads the permissions once.
    EXPECT_EQ(permissions.statusReads, reads + 1);

    // Activations of this application or of none still refresh the permissions, changed or not.
    frontApplications.activate(application(qint32(QCoreApplication::applicationPid())));
    frontApplications.activate(std::nullopt);
    scheduler.runUntilIdle();
    EXPECT_EQ(store->lastExternalTarget()->pid, otherPid());
    // The two later activations change no target but still add two reads, three in all, and each
    // handled activation calls the shortcut-settings hook once, giving three entries.
    EXPECT_EQ(permissions.statusReads, reads + 3);
    EXPECT_EQ(log, (QStringList{u"shortcut settings"_s, u"shortcut settings"_s, u"shortcut settings"_s}));
}

TEST_F(CaptureStoreTest, AnotherApplicationActivatedEndsAShortcutRecording)
{
    makeStore();
    logHooks();
    store->start();
    store->setRecordingShortcut(true);
    // Clearing the log leaves only what activations cause.
    log.clear();

    // Only another application: this one, or none, in front changes nothing.
    frontApplications.activate(application(qint32(QCoreApplication::applicationPid())));
    frontApplications.activate(std::nullopt);
    scheduler.runUntilIdle();
    // An activation of this application or of none leaves the recording running, even after the
    // scheduler has run.
    EXPECT_TRUE(store->isRecordingShortcut());

    frontApplications.activate(application(otherPid()));
    EXPECT_TRUE(store->isRecordingShortcut()) << "handled on a later turn, not inside the notification";
    scheduler.runUntilIdle();
    EXPECT_FALSE(store->isRecordingShortcut());
    // The recording ends on the later turn, and its end is reported through the recording-off
    // hook.
    EXPECT_TRUE(log.contains(u"recording off"_s)) << log.join(u", "_s).toStdString();
}

TEST_F(CaptureStoreTest, PermissionsAreRefreshedEveryTwoSecondsOnlyWhileExpanded)
{
    makeStore();
    store->start();
    const int reads = permissions.statusReads;
    scheduler.advance(10s);
    // While collapsed, ten seconds pass with no permission read.
    EXPECT_EQ(permissions.statusReads, reads);

    permissions.current = {.accessibility = false, .screenRecording = false};
    store->showShelf();
    // Opening the shelf reads the permissions at once, before any timer fires.
    EXPECT_EQ(permissions.statusReads, reads + 1);
    EXPECT_FALSE(store->screenRecordingGranted());
    permissions.current = {.accessibility = true, .screenRecording = true};
    // After two seconds the timer reads again and picks up the changed answers.
    scheduler.advance(2s);
    EXPECT_TRUE(store->accessibilityGranted());
    EXPECT_TRUE(store->screenRecordingGranted());
    scheduler.advance(4s);
    // Worked count: one read when the shelf opens, then one at 2 s, 4 s and 6 s, for four in all.
    EXPECT_EQ(permissions.statusReads, reads + 4);

    store->collapse();
    scheduler.advance(10s);
    // Collapsing stops the two-second timer, so ten more seconds add no read.
    EXPECT_EQ(permissions.statusReads, reads + 4);
}

TEST_F(CaptureStoreTest, AnAccessibilitySwitchThatDoesNotAnswerLeavesTheLastAnswerStanding)
{
    // Screen recording is read as ever.
    const PermissionStatus unanswered{.accessibility = false, .screenRecording = false, .accessibilityAnswered = false};
    struct Case {
        const char* name;
        std::optional<bool> earlier;  // what the switch answered at start; none: nothing yet
        bool granted;
    };
    const Case cases[] = {
        {"no answer yet: granted for now", std::nullopt, true},
        {"answered on", true, true},
        {"answered off", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        // At start the switch answers on or off, or, for the first case, gives no answer at all.
        permissions.current = c.earlier ? PermissionStatus{.accessibility = *c.earlier, .screenRecording = true}
                                        : unanswered;
        makeStore();
        store->start();
        // From the next read on, neither the switch nor screen recording answers.
        permissions.current = unanswered;
        frontApplications.activate(application(otherPid()));
        scheduler.runUntilIdle();
        const int reads = permissions.statusReads;
        // Accessibility keeps its last answer, or counts as granted if no answer ever came, while
        // screen recording follows the current read.
        EXPECT_EQ(store->accessibilityGranted(), c.granted);
        EXPECT_FALSE(store->screenRecordingGranted());

        // While accessibility goes unanswered, the store asks again within one second, even on a
        // collapsed panel.
        scheduler.advance(1s);
        EXPECT_EQ(permissions.statusReads, reads + 1) << "asked again, collapsed";
        EXPECT_EQ(store->accessibilityGranted(), c.granted);
        // Stopping ends the retry timer, so it does not run into the next case; the store is also
        // rebuilt there.
        store->stop();
    }
}

TEST_F(CaptureStoreTest, StopLeavesNoTimerObserverOrTaskBehind)
{
    makeStore();
    store->start();
    expandIdle();                                         // the idle countdown runs
    frontApplications.activate(application(otherPid()));  // an activation waits to be handled
    ASSERT_EQ(scheduler.pendingCount(), 3);               // with the permission timer
    const int reads = permissions.statusReads;

    // At this point the idle countdown, the waiting activation and the permission timer are all
    // booked.
    store->stop();
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_FALSE(frontApplications.isObserved());
    // Stopping also tells the assisted-paste service to stop, and that is its only call.
    EXPECT_EQ(assistedPaste.calls, QStringList{u"stop"_s});

    frontApplications.activate(application(otherPid() + 1));
    scheduler.advance(60s);
    EXPECT_FALSE(store->lastExternalTarget());
    EXPECT_EQ(permissions.statusReads, reads);
    // stop does not collapse the panel; it stays as expandIdle left it, and later time changes
    // nothing.
    EXPECT_TRUE(store->isExpanded());
}

TEST_F(CaptureStoreTest, StoppingWhileRecordingDoesNotAskForTheHotKeyAgain)
{
    makeStore();
    logHooks();
    store->start();
    store->showCaptureSettings();
    store->setRecordingShortcut(true);
    log.clear();

    QSignalSpy recording(store.get(), &CaptureStore::isRecordingShortcutChanged);
    // Stopping turns the recording off and reports it through the signal exactly once.
    store->stop();
    EXPECT_FALSE(store->isRecordingShortcut());
    EXPECT_EQ(recording.count(), 1);
    // Answering the end of the recording would register the capture hot key again in a process that is
    // about to end, while a relaunched instance may be taking it.
    EXPECT_TRUE(log.isEmpty()) << log.join(u", "_s).toStdString();
}

TEST_F(CaptureStoreTest, DestroyingTheStoreWithWorkPendingRunsNothing)
{
    makeStore();
    int hooks = 0;
    // Both hooks count into one number, so any late call from either would show.
    store->onRefreshNotchAttention = [&hooks] { ++hooks; };
    store->onShortcutSettingsChanged = [&hooks] { ++hooks; };
    store->start();
    expandIdle();
    frontApplications.activate(application(otherPid()));
    ASSERT_GT(scheduler.pendingCount(), 0);
    // The count is cleared after start's own calls, so only work done after destruction would
    // count.
    hooks = 0;
    const int reads = permissions.statusReads;

    store.reset();
    // Destroying the store cancels every booked task and drops the activation subscription.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_FALSE(frontApplications.isObserved());
    scheduler.advance(60s);
    frontApplications.activate(application(otherPid() + 1));
    scheduler.advance(60s);
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(permissions.statusReads, reads);
}

TEST_F(CaptureStoreTest, PermissionRequestsCollapseFirstAndRefreshAfterwards)
{
    makeStore();
    store->showShelf();
    // Records panel changes into the permission fake's own log, so the order of the collapse
    // against the request is visible.
    QObject::connect(store.get(), &CaptureStore::isExpandedChanged, store.get(),
                     [this] { permissions.log << (store->isExpanded() ? u"expanded"_s : u"collapsed"_s); });
    permissions.current = {.accessibility = false, .screenRecording = false};
    // Both permissions are read as off before the request.
    store->refreshPermissions();
    permissions.current = {.accessibility = true, .screenRecording = false};
    store->requestAccessibility();
    // The panel collapses before the request is made, and the read afterwards takes in the granted
    // answer.
    EXPECT_EQ(permissions.log, (QStringList{u"collapsed"_s, u"request accessibility"_s}));
    EXPECT_TRUE(store->accessibilityGranted());

    store->showShelf();
    permissions.log.clear();
    permissions.current = {.accessibility = true, .screenRecording = true};
    // The shelf was reopened, so this request must collapse it again.
    store->requestScreenRecording();
    EXPECT_EQ(permissions.log, (QStringList{u"collapsed"_s, u"request screen recording"_s}));
    EXPECT_TRUE(store->screenRecordingGranted());
}

TEST_F(CaptureStoreTest, PermissionRequestsSayWhenTheirSettingsCannotBeShown)
{
    // As the menu's settings items say it: a notice, on the panel opened again to show it.
    permissions.settingsUnavailable = u"This desktop has no settings program that shows them."_s;
    // Member pointers let one loop run both requests, each paired with the settings name it must
    // quote.
    const std::pair<void (CaptureStore::*)(), QString> requests[] = {
        {&CaptureStore::requestAccessibility, u"Accessibility settings"_s},
        {&CaptureStore::requestScreenRecording, u"Screen Recording settings"_s},
    };
    for (const auto& [request, settings] : requests) {
        SCOPED_TRACE(settings.toStdString());
        store.reset();
        makeStore();
        store->showShelf();
        QObject::connect(store.get(), &CaptureStore::isExpandedChanged, store.get(),
                         [this] { permissions.log << (store->isExpanded() ? u"expanded"_s : u"collapsed"_s); });
        permissions.log.clear();
        (store.get()->*request)();
        // Three entries: the collapse first and the reopening last; the middle entry is not
        // checked.
        ASSERT_EQ(permissions.log.size(), 3);
        EXPECT_EQ(permissions.log.front(), u"collapsed"_s);
        EXPECT_EQ(permissions.log.back(), u"expanded"_s);
        ASSERT_TRUE(store->statusNotice());
        // The message reads "Could not open <settings>: <reason>", with the reason the permission
        // fake gives.
        EXPECT_EQ(store->statusNotice()->message(), u"Could not open "_s + settings + u": "_s
                                                        + *permissions.settingsUnavailable);
        EXPECT_EQ(store->statusNotice()->kind(), StatusNotice::Kind::error);
    }
}

TEST_F(CaptureStoreTest, ReopenAsksTheApplicationWhenItCan)
{
    makeStore();
    store->reopenForPermissions();  // no hook: nothing happens
    logHooks();
    store->reopenForPermissions();
    EXPECT_EQ(log, QStringList{u"reopen"_s});
}

TEST_F(CaptureStoreTest, ACaptureShortcutIsSavedOnlyAfterItRegistered)
{
    const CaptureShortcut ctrlShiftX = *CaptureShortcut::fromCarbonModifiers(7, 0x300);
    makeStore();
    QSignalSpy changed(store.get(), &CaptureStore::captureShortcutChanged);

    // With no registration hook set, the change fails with a not-ready error and the default
    // shortcut stays.
    store->setCaptureShortcut(ctrlShiftX);
    EXPECT_EQ(store->shortcutError(), u"Shortcut setup is not ready. Reopen Corvalume and try again."_s);
    EXPECT_EQ(store->captureShortcut(), CaptureShortcut::defaultShortcut());

    std::vector<CaptureShortcut> registered;
    RegistrationResult answer = RegistrationResult::failure(RegistrationResult::alreadyInUseStatus);
    // The hook records every attempt and returns whatever answer holds at that moment.
    store->onRegisterShortcut = [&](const CaptureShortcut& s) {
        registered.push_back(s);
        return answer;
    };
    store->setCaptureShortcut(ctrlShiftX);
    EXPECT_EQ(store->shortcutError(), u"That shortcut is already in use. Try another combination."_s);
    EXPECT_EQ(store->captureShortcut(), CaptureShortcut::defaultShortcut());
    // A failed registration writes nothing to preferences and sets no status message.
    EXPECT_FALSE(preferences.value(u"captureShortcut"_s));
    EXPECT_FALSE(store->statusMessage());

    answer = RegistrationResult::failure(-50);
    store->setCaptureShortcut(ctrlShiftX);
    // Other failure codes are quoted by number in the error.
    EXPECT_EQ(store->shortcutError(), u"The system could not register that shortcut (-50). Try another combination."_s);

    // The shortcut is marked unavailable beforehand, so the successful registration can be seen
    // setting it back.
    store->setShortcutAvailable(false);
    answer = RegistrationResult::success();
    store->setCaptureShortcut(ctrlShiftX);
    // Three attempts reach the hook: in use, code -50, then success; the first call, made before
    // the hook was set, is not among them.
    EXPECT_EQ(registered.size(), 3u);
    EXPECT_EQ(store->captureShortcut(), ctrlShiftX);
    EXPECT_EQ(CaptureShortcut::load(preferences), ctrlShiftX);
    EXPECT_TRUE(store->shortcutAvailable());
    EXPECT_FALSE(store->shortcutError());
    EXPECT_EQ(store->statusMessage(), u"Capture shortcut set to Ctrl+Shift+X."_s);
    EXPECT_EQ(store->statusNotice()->title(), u"Shortcut saved"_s);
    // The shortcut-changed signal fires once, only for the registration that succeeded.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(CaptureStoreTest, ResetEndsTheRecordingFirstThenRegistersTheDefault)
{
    // A stored shortcut is there when the store is made, so the reset has something to replace.
    preferences.setData(u"captureShortcut"_s, QByteArray(R"({"keyCode":7,"carbonModifiers":768})"));
    makeStore();
    logHooks();
    store->onRegisterShortcut = [this](const CaptureShortcut& s) {
        log << u"register "_s + s.displayString(nullptr);
        return RegistrationResult::success();
    };
    store->showCaptureSettings();
    store->setRecordingShortcut(true);
    log.clear();
    store->resetCaptureShortcut();
    // The recording ends before the default shortcut is registered.
    EXPECT_EQ(log, (QStringList{u"recording off"_s, u"register Ctrl+Shift+2"_s}));
    EXPECT_EQ(store->captureShortcut(), CaptureShortcut::defaultShortcut());
    EXPECT_EQ(store->statusMessage(), u"Capture shortcut set to Ctrl+Shift+2."_s);
}

TEST_F(CaptureStoreTest, ShortcutNamesReadTheInjectedLayoutAfreshOnEveryUse)
{
    makeStore();
    store->onRegisterShortcut = [](const CaptureShortcut&) { return RegistrationResult::success(); };
    // Without any layout change, the key shows as "2".
    EXPECT_EQ(store->captureShortcutLabel(), u"Ctrl+Shift+2"_s);

    keyboardLayout.characters[19] = u"\u00e9"_s;  // the key of 2 types é under a French layout
    // The label reads the layout again on each use, so the new character shows without rebuilding
    // the store.
    EXPECT_EQ(store->captureShortcutLabel(), u"Ctrl+Shift+\u00c9"_s);
    store->setCaptureShortcut(*CaptureShortcut::fromCarbonModifiers(19, KeyCodeMap::commandBit | KeyCodeMap::optionBit));
    // The confirmation message names the key through the same current layout.
    EXPECT_EQ(store->statusMessage(), u"Capture shortcut set to Ctrl+Alt+\u00c9."_s);
}

}  // namespace
