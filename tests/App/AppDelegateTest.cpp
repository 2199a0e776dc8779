/*
 * Tests how AppDelegate wires a CaptureStore to the global hot key, the both-Shift chord, the
 * panel, the card and relaunching, by watching one shared timeline. Logging wrappers around the
 * fake grabber and fake input monitor, and fakes for the panel, card and relauncher, each append
 * to `log`. Before each line, note() inserts "store started" and "store stopped" marks, so a test
 * can compare the whole order of steps across objects. makeDelegate() builds the delegate with
 * factories that record what they make, and launch() runs applicationDidFinishLaunching and clears
 * the log. The grabber, shortcut service and chord service live in the fixture and outlive each
 * case, so looping tests reset the store and delegate and stop the chord before launching again.
 */
#include "App/AppDelegate.h"

#include "Services/BothShiftShortcutService.h"
#include "Services/GlobalShortcutService.h"

#include "Fakes/FakeGlobalInputMonitor.h"
#include "Fakes/FakeHotKeyGrabber.h"
#include "Stores/CaptureStoreFixture.h"

using namespace Qt::StringLiterals;

namespace corvalume::testing {
namespace {

// key2 with ctrlShift is the pair a launch grabs by default, as the expected "grab 19/0x300" in
// the launch timeline shows; keyK with ctrlShift serves as the stored or newly chosen shortcut.
constexpr quint16 key2 = 19;
constexpr quint16 keyK = 40;
constexpr quint32 ctrlShift = 0x300;

// The fake hot keys and input monitor, writing what reaches the "system" into the test's timeline.
class LoggingHotKeyGrabber final : public HotKeyGrabber {
public:
    // Every line goes to `m_note`; the fixture passes note(), so grabs and releases land in the
    // same timeline as the store marks.
    explicit LoggingHotKeyGrabber(std::function<void(QString)> note) : m_note(std::move(note)) {}
    Grab grab(quint16 keyCode, quint32 modifiers, std::function<void()> onPress) override
    {
        const Grab grab = fake.grab(keyCode, modifiers, std::move(onPress));
        // Key code in decimal, modifiers in hex, and " refused" when the fake returns a zero id.
        // For example, a successful grab(19, 0x300) notes "grab 19/0x300".
        m_note(u"grab %1/0x%2%3"_s.arg(keyCode).arg(modifiers, 0, 16).arg(grab.id ? u""_s : u" refused"_s));
        return grab;
    }
    Grab grabLetter(char32_t letter, quint16 keyCode, quint32 modifiers, std::function<void()> onPress) override
    {
        const Grab grab = fake.grabLetter(letter, keyCode, modifiers, std::move(onPress));
        // Same record as grab(), with the letter written in place of the key code.
        m_note(u"grab %1/0x%2%3"_s.arg(QString::fromUcs4(&letter, 1)).arg(modifiers, 0, 16).arg(grab.id ? u""_s : u" refused"_s));
        return grab;
    }
    void release(GrabId id) override
    {
        fake.release(id);
        // Noted after the fake has released, whatever `id` was, so each release call shows as
        // exactly one line.
        m_note(u"release"_s);
    }
    FakeHotKeyGrabber fake;

private:
    std::function<void(QString)> m_note;
};

class LoggingInputMonitor final : public GlobalInputMonitor {
public:
    explicit LoggingInputMonitor(std::function<void(QString)> note) : m_note(std::move(note)) {}
    bool start(Handler handler) override
    {
        // Comparing with the state before start() means "chord on" is noted only when the monitor
        // actually turns on, so restarting a running monitor adds no line.
        const bool wasOn = fake.isStarted();
        const bool on = fake.start(std::move(handler));
        if (on && !wasOn)
            m_note(u"chord on"_s);
        return on;
    }
    void stop() override
    {
        // Only a running monitor notes "chord off"; the loops that call bothShift->stop() before
        // each case therefore add nothing when it was already off.
        if (fake.isStarted())
            m_note(u"chord off"_s);
        fake.stop();
    }
    HeldState heldState() override { return fake.heldState(); }
    QString unavailableReason() const override { return fake.unavailableReason(); }
    FakeGlobalInputMonitor fake;

private:
    std::function<void(QString)> m_note;
};

class FakePanel final : public NotchPanelShowing {
public:
    explicit FakePanel(QStringList& log) : m_log(log) {}
    void show() override { m_log << u"panel show"_s; }

private:
    QStringList& m_log;
};

class FakeCard final : public CaptureCardPresenting {
public:
    explicit FakeCard(QStringList& log) : m_log(log) {}
    void present(const CaptureResult& capture) override { m_log << u"card present "_s + capture.appName; }
    void dismiss() override { m_log << u"card dismiss"_s; }
    // The completion is kept rather than run, so a test decides when the landing ends;
    // CardHooksDriveTheCardController calls it by hand.
    void landInShelf(std::function<void()> completion) override
    {
        m_log << u"card land"_s;
        landing = std::move(completion);
    }
    std::function<void()> landing;

private:
    QStringList& m_log;
};

class FakeRelauncher final : public ApplicationRelaunching {
public:
    explicit FakeRelauncher(QStringList& log) : m_log(log) {}
    // `done` is kept pending; the test calls it with nullopt for a relaunch that started, or with
    // an error text for one that failed.
    void relaunch(std::function<void(std::optional<QString>)> done) override
    {
        m_log << u"relaunch"_s;
        pending = std::move(done);
    }
    std::function<void(std::optional<QString>)> pending;

private:
    QStringList& m_log;
};

class AppDelegateTest : public CaptureStoreTest {
protected:
    AppDelegateTest()
    {
        // Captures go to whatever the fake front-applications source calls frontmost, here the
        // application built from otherPid().
        frontApplications.frontmost = application(otherPid());
        auto input = std::make_unique<LoggingInputMonitor>([this](QString line) { note(std::move(line)); });
        // A raw pointer to the monitor is kept before ownership moves into the chord service, so
        // tests can still set and read its fake.
        monitor = input.get();
        bothShift = std::make_unique<BothShiftShortcutService>(std::move(input),
                                                               [this] { return permissions.current.accessibilityMayBeOn(); });
    }

    AppDelegate& makeDelegate()
    {
        // The store is built only if a test has not built it already, so a test can adjust the
        // store before the delegate takes it.
        if (!store)
            makeStore();
        delegate = std::make_unique<AppDelegate>(
            *store, shortcut, *bothShift,
            AppDelegateEnvironment{
                .makePanelController =
                    [this](CaptureStore& s) {
                        // The panel factory must be handed the fixture's own store.
                        EXPECT_EQ(&s, store.get());
                        note(u"make panel"_s);
                        return std::make_unique<FakePanel>(log);
                    },
                .makeCardController =
                    [this](CaptureStore&) {
                        note(u"make card"_s);
                        auto made = std::make_unique<FakeCard>(log);
                        // `card` points into an object the delegate owns; it stays valid only
                        // until `delegate` is reset or replaced.
                        card = made.get();
                        return made;
                    },
                .relauncher = relauncher,
                .terminate = [this] { note(u"terminate"_s); },
            });
        return *delegate;
    }

    AppDelegate& launch()
    {
        makeDelegate().applicationDidFinishLaunching();
        // Launch steps are cleared so each test sees only what its own actions log;
        // LaunchRunsItsStepsInOrder calls the launch itself to see them.
        log.clear();
        return *delegate;
    }

    // Marks in the timeline the moment the store has started and stopped.
    void note(QString line)
    {
        // The store counts as started at its first permission read and as stopped once assisted
        // paste was told "stop". Both are checked only when a line arrives, so each mark goes just
        // before the first line noted after the event.
        if (!storeStarted && permissions.statusReads > 0) {
            storeStarted = true;
            log << u"store started"_s;
        }
        if (!storeStopped && assistedPaste.calls.contains(u"stop"_s)) {
            storeStopped = true;
            log << u"store stopped"_s;
        }
        log << line;
    }

    bool hotKeyHeld(quint16 keyCode = key2, quint32 modifiers = ctrlShift) const
    {
        // With no arguments this asks about the default pair.
        return grabber.fake.holds(keyCode, modifiers);
    }

    // Declared before `shortcut`, which is built from it; members are initialised in declaration
    // order.
    LoggingHotKeyGrabber grabber{[this](QString line) { note(std::move(line)); }};
    GlobalShortcutService shortcut{grabber, scheduler};
    LoggingInputMonitor* monitor = nullptr;
    std::unique_ptr<BothShiftShortcutService> bothShift;
    FakeRelauncher relauncher{log};
    FakeCard* card = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    bool storeStarted = false;
    bool storeStopped = false;
};

TEST_F(AppDelegateTest, ConstructionStartsNothing)
{
    // Building alone must read no permissions, make no controllers and set no store hooks.
    makeDelegate();
    EXPECT_EQ(delegate->panelController(), nullptr);
    EXPECT_EQ(delegate->cardController(), nullptr);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(permissions.statusReads, 0);
    EXPECT_FALSE(store->onRegisterShortcut);
    EXPECT_FALSE(store->onPresentCard);
}

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrder)
{
    makeStore();
    // Whatever the store reports while it starts finds no hook yet.
    store->onShortcutSettingsChanged = nullptr;
    makeDelegate().applicationDidFinishLaunching();

    // Store first, then panel and card, then the chord, and the hot key last.
    EXPECT_EQ(log, (QStringList{u"store started"_s, u"make panel"_s, u"panel show"_s, u"make card"_s, u"chord on"_s,
                                u"grab 19/0x300"_s}));
    EXPECT_NE(delegate->panelController(), nullptr);
    EXPECT_EQ(delegate->cardController(), card);
    EXPECT_TRUE(store->onPresentCard && store->onDismissCard && store->onLandCard);
    EXPECT_TRUE(store->onShortcutSettingsChanged && store->onRegisterShortcut && store->onShortcutRecordingChanged);
    EXPECT_TRUE(store->onReopen);
    EXPECT_TRUE(bothShift->onTrigger());
    EXPECT_TRUE(shortcut.onCapture());
    EXPECT_TRUE(store->shortcutAvailable());
    EXPECT_TRUE(store->bothShiftAvailable());
    EXPECT_FALSE(store->statusMessage());
}

TEST_F(AppDelegateTest, CardHooksDriveTheCardController)
{
    launch();
    store->onPresentCard(shot(u"Editor"_s));
    store->onDismissCard();
    int landed = 0;
    store->onLandCard([&] { ++landed; });
    EXPECT_EQ(log, (QStringList{u"card present Editor"_s, u"card dismiss"_s, u"card land"_s}));
    ASSERT_TRUE(card->landing);
    EXPECT_EQ(landed, 0);
    card->landing();
    EXPECT_EQ(landed, 1);
}

TEST_F(AppDelegateTest, HooksOutliveTheDelegateHarmlessly)
{
    launch();
    // Hook copies outlive the delegate, so calling them afterwards tests what the delegate left
    // behind.
    const auto landCard = store->onLandCard;
    const auto registerShortcut = store->onRegisterShortcut;
    const auto presentCard = store->onPresentCard;
    delegate.reset();
    log.clear();

    int landed = 0;
    landCard([&] { ++landed; });
    EXPECT_EQ(landed, 1);  // run at once: nobody is left to fly the card

    const bool availableBefore = store->shortcutAvailable();
    const RegistrationResult result = registerShortcut(*CaptureShortcut::fromCarbonModifiers(keyK, ctrlShift));
    // With no delegate left, registration fails with -50 and leaves the store's availability as it
    // was.
    EXPECT_EQ(result, RegistrationResult::failure(-50));
    EXPECT_EQ(store->shortcutAvailable(), availableBefore);

    presentCard(shot(u"Editor"_s));
    store->onReopen();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(AppDelegateTest, BothTriggersCaptureTheFrontmostApplication)
{
    struct Case {
        const char* name;
        std::function<void()> trigger;
    };
    const std::vector<Case> cases = {
        {"hot key", [this] { ASSERT_TRUE(grabber.fake.press(key2, ctrlShift)); }},
        {"both Shift keys", [this] { bothShift->onTrigger()(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        delegate.reset();
        launch();
        c.trigger();
        // Captures reach captureService only once the scheduler has run the queued work.
        scheduler.runUntilIdle();
        EXPECT_EQ(captureService.requests.size(), 1u);
        captureService.requests.clear();
    }
}

TEST_F(AppDelegateTest, BothShiftRunsOnlyWhenEnabledTrustedAndNotRecording)
{
    struct Case {
        const char* name;
        bool enabled;
        bool accessibility;
        bool recording;
        bool monitorWorks;
        bool running;
    };
    const Case cases[] = {
        {"all allow it", true, true, false, true, true},
        {"turned off", false, true, false, true, false},
        {"no accessibility", true, false, false, true, false},
        {"recording a shortcut", true, true, true, true, false},
        {"session cannot be watched", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        delegate.reset();
        // The chord service persists across cases, so it is stopped before each case launches.
        bothShift->stop();
        monitor->fake.available = c.monitorWorks;
        // Accessibility is on at launch and only changed afterwards. refreshPermissions() makes
        // the store re-evaluate the chord with the case's value.
        permissions.current.accessibility = true;
        launch();
        store->setBothShiftEnabled(c.enabled);
        permissions.current.accessibility = c.accessibility;
        store->refreshPermissions();
        store->setRecordingShortcut(c.recording);
        EXPECT_EQ(monitor->fake.isStarted(), c.running);
        EXPECT_EQ(store->bothShiftAvailable(), c.running);
        EXPECT_EQ(store->usesBothShiftForCaptureHint(), c.running);
        // Calling it again changes nothing.
        store->refreshPermissions();
        EXPECT_EQ(monitor->fake.isStarted(), c.running);
    }
}

// A session bus too busy to answer at start (a loaded machine) does not hold back the chord the user turned
// on: it runs at once, with no warning, and the switch is asked again a second later, collapsed or not,
// then less and less often, until its answer takes effect as any answer does.
TEST_F(AppDelegateTest, TheChordRunsWhileTheSwitchHasNotAnsweredAndFollowsItsAnswer)
{
    // A status whose accessibility is false but not yet answered; the chord should still run on
    // it.
    const PermissionStatus unanswered{.accessibility = false, .screenRecording = true, .accessibilityAnswered = false};
    struct Case {
        const char* name;
        PermissionStatus later;
        bool running;  // afterwards, and whether the store calls accessibility granted
    };
    const Case cases[] = {
        {"answers off", {.accessibility = false, .screenRecording = true}, false},
        {"answers on", {.accessibility = true, .screenRecording = true}, true},
        {"answers that the accessibility bus is missing",
         {.accessibility = false, .screenRecording = true, .accessibilityReachable = false}, false},
        {"never answers", unanswered, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        delegate.reset();
        bothShift->stop();
        permissions.current = unanswered;
        permissions.statusReads = 0;
        launch();
        EXPECT_TRUE(monitor->fake.isStarted());
        EXPECT_TRUE(store->bothShiftAvailable());
        EXPECT_TRUE(store->accessibilityGranted()) << "no warning on a guess";
        EXPECT_TRUE(store->usesBothShiftForCaptureHint());
        EXPECT_FALSE(store->isExpanded());

        const int reads = permissions.statusReads;
        // The first re-ask comes within one second of launch.
        scheduler.advance(1s);
        EXPECT_GT(permissions.statusReads, reads) << "asked again within a second";
        EXPECT_TRUE(monitor->fake.isStarted());

        permissions.current = c.later;
        // Two more seconds are enough for the re-ask to read the case's answer and act on it.
        scheduler.advance(2s);
        EXPECT_EQ(monitor->fake.isStarted(), c.running);
        EXPECT_EQ(store->bothShiftAvailable(), c.running);
        EXPECT_EQ(store->accessibilityGranted(), c.running);

        // Once answered, the collapsed panel asks nothing more; unanswered, after 4, 8, 16 and 30 s more: each
        // question holds the main thread for its bound.
        const int answeredReads = permissions.statusReads;
        scheduler.advance(60s);
        // The waits 4 + 8 + 16 + 30 = 58 s fit inside 60 s, so an unanswered switch is read
        // exactly four more times.
        EXPECT_EQ(permissions.statusReads - answeredReads, c.later.accessibilityAnswered ? 0 : 4);
        EXPECT_EQ(monitor->fake.isStarted(), c.running);

        delegate->applicationWillTerminate();
        const int stoppedReads = permissions.statusReads;
        scheduler.advance(10s);
        EXPECT_EQ(permissions.statusReads, stoppedReads) << "nothing asked after stop";
        // Termination also cancels the re-ask timer, leaving nothing scheduled.
        EXPECT_EQ(scheduler.pendingCount(), 0);
    }
}

// A display that cannot report keys system-wide is told to the store, which the switch and menu show.
TEST_F(AppDelegateTest, TheStoreKnowsWhyTheDisplayCannotRunTheChord)
{
    const QString reason = u"The X server cannot report keys system-wide (it has no RECORD extension)."_s;
    monitor->fake.available = false;
    monitor->fake.unavailable = reason;
    // Accessibility is granted, so only the monitor's missing support keeps the chord off.
    permissions.current.accessibility = true;
    launch();
    EXPECT_EQ(store->bothShiftUnavailableReason(), reason);
    EXPECT_FALSE(store->bothShiftAvailable());
    EXPECT_TRUE(store->bothShiftEnabled()) << "the preference is left as the user set it";

    store.reset();
    delegate.reset();
    monitor->fake.available = true;
    monitor->fake.unavailable.clear();
    launch();
    EXPECT_TRUE(store->bothShiftUnavailableReason().isEmpty());
}

TEST_F(AppDelegateTest, CaptureShortcutRegistrationAtLaunch)
{
    const CaptureShortcut ctrlShiftK = *CaptureShortcut::fromCarbonModifiers(keyK, ctrlShift);
    struct Case {
        const char* name;
        std::optional<CaptureShortcut> stored;
        bool heldElsewhere;
        std::optional<qint32> forcedStatus;
        bool available;
        std::optional<QString> error;
        std::optional<QString> message;
    };
    const std::vector<Case> cases = {
        {"default, free", std::nullopt, false, std::nullopt, true, std::nullopt, std::nullopt},
        {"stored one, free", ctrlShiftK, false, std::nullopt, true, std::nullopt, std::nullopt},
        {"held by another client", std::nullopt, true, std::nullopt, false,
         u"That shortcut is already in use. Try another combination."_s,
         u"Ctrl+Shift+2 is unavailable. Choose another shortcut in settings."_s},
        {"stored one held elsewhere", ctrlShiftK, true, std::nullopt, false,
         u"That shortcut is already in use. Try another combination."_s,
         u"Ctrl+Shift+K is unavailable. Choose another shortcut in settings."_s},
        {"system refuses", std::nullopt, false, -50, false,
         u"The system could not register that shortcut (-50). Try another combination."_s,
         u"Ctrl+Shift+2 is unavailable. Choose another shortcut in settings."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        delegate.reset();
        shortcut.unregister();
        // Each case starts with no stored shortcut, so an earlier case's save cannot leak into the
        // next.
        preferences.remove(QString(CaptureShortcut::storageKey));
        if (c.stored)
            c.stored->save(preferences);
        const CaptureShortcut expected = c.stored.value_or(CaptureShortcut::defaultShortcut());
        grabber.fake.heldElsewhere.clear();
        // The expected pair, stored or default, is made to look taken by another client.
        if (c.heldElsewhere)
            grabber.fake.heldElsewhere.insert({expected.keyCode(), expected.carbonModifiers()});
        if (c.forcedStatus)
            grabber.fake.forceNext = FakeHotKeyGrabber::Forced{*c.forcedStatus, false};

        launch();
        EXPECT_EQ(store->shortcutAvailable(), c.available);
        EXPECT_EQ(store->shortcutError(), c.error);
        EXPECT_EQ(store->statusMessage(), c.message);
        // The hot key is held exactly when the store calls it available.
        EXPECT_EQ(hotKeyHeld(expected.keyCode(), expected.carbonModifiers()), c.available);
        if (c.message) {
            ASSERT_TRUE(store->statusNotice());
            EXPECT_EQ(store->statusNotice()->kind(), StatusNotice::Kind::error);
            EXPECT_EQ(store->statusNotice()->title(), u"Needs attention"_s);
        }
        // Capture stays possible from the menu.
        store->captureFrontmost();
        EXPECT_EQ(captureService.requests.size(), 1u);
        captureService.requests.clear();
        scheduler.runUntilIdle();
    }
}

TEST_F(AppDelegateTest, RegistrationHookKeepsAvailabilityWithTheLiveHotKey)
{
    const CaptureShortcut ctrlShiftK = *CaptureShortcut::fromCarbonModifiers(keyK, ctrlShift);
    struct Case {
        const char* name;
        bool launchHotKeyFree;
        bool newOneHeldElsewhere;
        RegistrationResult result;
        bool available;
    };
    const Case cases[] = {
        {"new one registers", true, false, RegistrationResult::success(), true},
        {"new one refused, old one still live", true, true, RegistrationResult::failure(-9878), true},
        {"new one refused, none live", false, true, RegistrationResult::failure(-9878), false},
        {"new one registers after none was live", false, false, RegistrationResult::success(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        delegate.reset();
        shortcut.unregister();
        grabber.fake.heldElsewhere.clear();
        // key2 being taken makes the launch grab fail, so no shortcut is live before the new one
        // is tried.
        if (!c.launchHotKeyFree)
            grabber.fake.heldElsewhere.insert({key2, ctrlShift});
        if (c.newOneHeldElsewhere)
            grabber.fake.heldElsewhere.insert({keyK, ctrlShift});
        launch();

        // In "new one refused, old one still live", K is taken, so registration returns
        // failure(-9878); key2 stays held, so the store still reports available.
        EXPECT_EQ(store->onRegisterShortcut(ctrlShiftK), c.result);
        EXPECT_EQ(store->shortcutAvailable(), c.available);
        EXPECT_EQ(hotKeyHeld(keyK, ctrlShift), c.result.isSuccess());
        // After a successful switch the old pair is released; after a refusal it stays held only
        // if launch had it.
        EXPECT_EQ(hotKeyHeld(key2, ctrlShift), c.launchHotKeyFree && !c.result.isSuccess());
    }
}

TEST_F(AppDelegateTest, RecordingReleasesBothShortcutsAndEndingItRestoresThem)
{
    launch();
    store->setRecordingShortcut(true);
    // Starting a recording releases the hot key before turning the chord off.
    EXPECT_EQ(log, (QStringList{u"release"_s, u"chord off"_s}));
    EXPECT_FALSE(hotKeyHeld());
    EXPECT_FALSE(store->bothShiftAvailable());
    log.clear();

    // The recorder sets the combination the user pressed, then the recording ends.
    store->setCaptureShortcut(*CaptureShortcut::fromCarbonModifiers(keyK, ctrlShift));
    store->setRecordingShortcut(false);
    // Ending the recording grabs the newly set combination, not the old one, and then turns the
    // chord back on.
    EXPECT_EQ(log, (QStringList{u"grab 40/0x300"_s, u"chord on"_s}));
    EXPECT_TRUE(hotKeyHeld(keyK, ctrlShift));
    EXPECT_TRUE(store->shortcutAvailable());
    EXPECT_TRUE(store->bothShiftAvailable());
}

TEST_F(AppDelegateTest, HotKeyDoesNotFireWhileRecording)
{
    launch();
    store->setRecordingShortcut(true);
    // While recording nothing is grabbed, so the fake reports that the press reached no handler.
    EXPECT_FALSE(grabber.fake.press(key2, ctrlShift));
    store->setRecordingShortcut(false);
    // The first two lines are the release and "chord off" from starting the recording.
    EXPECT_EQ(log.mid(2), (QStringList{u"grab 19/0x300"_s, u"chord on"_s}));
    EXPECT_TRUE(grabber.fake.press(key2, ctrlShift));
    scheduler.runUntilIdle();
    EXPECT_EQ(captureService.requests.size(), 1u);
}

TEST_F(AppDelegateTest, ReopenReleasesBothShortcutsBeforeStartingTheNewInstance)
{
    struct Case {
        const char* name;
        std::optional<QString> error;
        bool recording;
        QStringList after;
        std::optional<QString> message;
    };
    const std::vector<Case> cases = {
        {"new instance started", std::nullopt, false, {u"terminate"_s}, std::nullopt},
        {"start failed", u"No such file or directory"_s, false, {u"grab 19/0x300"_s, u"chord on"_s},
         u"Could not reopen: No such file or directory"_s},
        {"start failed while recording", u"No such file or directory"_s, true, {},
         u"Could not reopen: No such file or directory"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        delegate.reset();
        launch();
        if (c.recording)
            store->setRecordingShortcut(true);
        log.clear();

        store->reopenForPermissions();
        // While recording, nothing is held or running, so only the relaunch is logged; otherwise
        // both are released before it.
        EXPECT_EQ(log, c.recording ? QStringList{u"relaunch"_s} : (QStringList{u"release"_s, u"chord off"_s, u"relaunch"_s}));
        EXPECT_FALSE(store->bothShiftAvailable());
        log.clear();

        ASSERT_TRUE(relauncher.pending);
        // std::exchange empties `pending` before the callback runs, so it cannot be called a
        // second time.
        std::exchange(relauncher.pending, {})(c.error);
        // A relaunch that started terminates without re-grabbing. A failed one restores the hot
        // key and chord, unless a recording still holds them off.
        EXPECT_EQ(log, c.after);
        EXPECT_EQ(store->statusMessage(), c.message);
        if (c.message) {
            ASSERT_TRUE(store->statusNotice());
            EXPECT_EQ(store->statusNotice()->kind(), StatusNotice::Kind::error);
        }
        EXPECT_EQ(hotKeyHeld(), c.error && !c.recording);
    }
}

TEST_F(AppDelegateTest, TerminationStopsTheStoreThenTheHotKeyThenTheChord)
{
    launch();
    delegate->applicationWillTerminate();
    // The store stops first, then the hot key is released, then the chord goes off.
    EXPECT_EQ(log, (QStringList{u"store stopped"_s, u"release"_s, u"chord off"_s}));
    EXPECT_FALSE(frontApplications.isObserved());
    // No grab may remain after termination.
    EXPECT_EQ(grabber.fake.grabCount(), 0);
}

TEST_F(AppDelegateTest, TerminationDuringARecordingRegistersNothingAgain)
{
    launch();
    store->setRecordingShortcut(true);
    log.clear();
    delegate->applicationWillTerminate();
    EXPECT_TRUE(assistedPaste.calls.contains(u"stop"_s));
    // A recording already released both, so terminating logs nothing and grabs nothing again.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(grabber.fake.grabCount(), 0);
    EXPECT_FALSE(monitor->fake.isStarted());
}

}  // namespace
}  // namespace corvalume::testing
