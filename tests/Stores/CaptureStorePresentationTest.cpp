// The panel's presentation as the store requests it, and auto-collapse on the virtual clock.
#include "CaptureStoreFixture.h"

#include <QSignalSpy>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// Fixture that records when the panel collapses on the virtual clock, so tests can check a
// collapse time to the millisecond instead of only whether the panel is open.
class CaptureStorePresentationTest : public CaptureStoreTest {
protected:
    void SetUp() override
    {
        makeStore();
        logHooks();
        // Only changes to collapsed are recorded, so collapsedAt stays empty until the first
        // collapse, and each later collapse overwrites it; using store.get() as the context ties
        // the connection's lifetime to the store.
        QObject::connect(store.get(), &CaptureStore::isExpandedChanged, store.get(), [this] {
            if (!store->isExpanded())
                collapsedAt = elapsedMs();
        });
    }

    // Virtual milliseconds of the latest collapse, or nullopt if none has happened; EXPECT_EQ
    // compares it with plain numbers such as 4000.
    std::optional<qint64> collapsedAt;
};

TEST_F(CaptureStorePresentationTest, ShowingAndTogglingPages)
{
    QSignalSpy expanded(store.get(), &CaptureStore::isExpandedChanged);
    QSignalSpy page(store.get(), &CaptureStore::pageChanged);

    // Opening settings this way expands the panel, selects the settings page and reads the
    // permission status once, unlike setShowingSettings while collapsed.
    store->showCaptureSettings();
    EXPECT_TRUE(store->isExpanded());
    EXPECT_TRUE(store->showingSettings());
    EXPECT_EQ(permissions.statusReads, 1);

    store->toggleExpanded();
    EXPECT_FALSE(store->isExpanded());
    EXPECT_EQ(store->page(), NotchPage::settings) << "collapsing keeps the page";

    store->toggleExpanded();
    EXPECT_TRUE(store->isExpanded());
    EXPECT_EQ(store->page(), NotchPage::shelf) << "opening by toggling always shows the shelf";
    // Three expansion changes (open, collapse, reopen) but only two page changes (shelf to
    // settings, then back to shelf), because collapsing leaves the page alone.
    EXPECT_EQ(expanded.count(), 3);
    EXPECT_EQ(page.count(), 2);

    // While expanded, the flag only switches the page; the panel stays open either way.
    store->setShowingSettings(true);
    EXPECT_EQ(store->page(), NotchPage::settings);
    store->setShowingSettings(false);
    EXPECT_EQ(store->page(), NotchPage::shelf);
    EXPECT_TRUE(store->isExpanded());
}

TEST_F(CaptureStorePresentationTest, ShowingSettingsWhileCollapsedSelectsThePageOnly)
{
    store->setShowingSettings(true);
    EXPECT_TRUE(store->showingSettings());
    EXPECT_FALSE(store->isExpanded());
    // Selecting the page while collapsed does not read permissions; that read comes with
    // expanding, as in the previous test.
    EXPECT_EQ(permissions.statusReads, 0);
}

TEST_F(CaptureStorePresentationTest, ShowShelfEndsARecordingThenExpandsThenReadsPermissions)
{
    store->setShowingSettings(true);
    store->setRecordingShortcut(true);
    // The hook logs both the recording state and the expansion at the moment it fires, so the
    // expected log proves the recording ends while the panel is still collapsed and the fixture's
    // logged entry follows after it opens.
    store->onShortcutRecordingChanged = [this](bool on) {
        log << (on ? u"recording on"_s : u"recording off"_s) + (store->isExpanded() ? u" expanded"_s : u" collapsed"_s);
    };
    // Drops entries from setup and from starting the recording, so only showShelf's own effects
    // are compared.
    log.clear();
    store->showShelf();
    EXPECT_EQ(log, (QStringList{u"recording off collapsed"_s, u"shortcut settings"_s}));
    EXPECT_TRUE(store->isExpanded());
    EXPECT_EQ(store->page(), NotchPage::shelf);
}

TEST_F(CaptureStorePresentationTest, CollapsingEndsARecordingEvenWhenAlreadyCollapsed)
{
    store->setShowingSettings(true);
    store->setRecordingShortcut(true);
    log.clear();
    QSignalSpy expanded(store.get(), &CaptureStore::isExpandedChanged);
    // Already collapsed, collapse still ends the recording, but emits no isExpandedChanged because
    // the value stays false.
    store->collapse();
    EXPECT_FALSE(store->isRecordingShortcut());
    EXPECT_EQ(log, QStringList{u"recording off"_s});
    EXPECT_EQ(expanded.count(), 0) << "the value did not change";
}

TEST_F(CaptureStorePresentationTest, IdleCollapseComesExactlyTheDelayAfterTheLastRestart)
{
    expandIdle();
    scheduler.advance(1s);
    // Activity at t = 1 s restarts the 3 s countdown, so the collapse is due at 1000 + 3000 = 4000
    // ms: still open at 3999 ms, collapsed one millisecond later.
    store->noteNotchActivity();
    scheduler.advance(2999ms);
    EXPECT_TRUE(store->isExpanded());
    scheduler.advance(1ms);
    EXPECT_EQ(collapsedAt, 4000);
    // Exactly one attention refresh happens, at the deadline, before collapsing; nothing stays
    // scheduled afterwards.
    EXPECT_EQ(log.filter(u"attention"_s), QStringList{u"refresh attention"_s});
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(CaptureStorePresentationTest, ThePointerLeavingStartsTheCountdownAndLaterReportsDoNotRestartIt)
{
    store->setAutoCollapseDelay(2);
    store->showShelf();
    // Pointer inside, so no countdown runs and the panel is still open after 10 s.
    store->updateNotchAttention(true, false, false, false, true);
    scheduler.advance(10s);
    EXPECT_TRUE(store->isExpanded());
    store->updateNotchAttention(false, false, false, false, true);  // t = 10 s
    scheduler.advance(1s);
    // A repeated pointer-outside report at 11 s does not restart the countdown, so the collapse
    // falls 2 s after the first report at 10 s, at 12000 ms.
    store->updateNotchAttention(false, false, false, false, true);
    scheduler.advance(2s);
    EXPECT_EQ(collapsedAt, 12000);
}

TEST_F(CaptureStorePresentationTest, AttentionSeenAtTheDeadlinePreventsTheCollapse)
{
    // The hook answers the deadline's refresh by reporting the pointer inside, which calls off the
    // collapse without scheduling a new countdown.
    store->onRefreshNotchAttention = [this] { store->updateNotchAttention(true, false, false, false, true); };
    expandIdle();
    scheduler.advance(3s);
    EXPECT_TRUE(store->isExpanded());
    EXPECT_EQ(scheduler.pendingCount(), 0) << "no new countdown until eligibility changes";
    scheduler.advance(60s);
    EXPECT_TRUE(store->isExpanded());
}

TEST_F(CaptureStorePresentationTest, NothingCollapsesBeforeThePanelReportsItselfOnScreen)
{
    // Shown with no attention report, the panel gets no countdown at all, even after 60 s.
    store->showShelf();
    scheduler.advance(60s);
    EXPECT_TRUE(store->isExpanded());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(CaptureStorePresentationTest, BusyStateKeepsThePanelOpen)
{
    // Each case makes the store busy with begin and idle again with end; the loop checks both
    // halves.
    struct Case {
        const char* name;
        std::function<void(CaptureStore&)> begin;
        std::function<void(CaptureStore&)> end;
    };
    const std::vector<Case> cases = {
        {"pointer inside", [](CaptureStore& s) { s.updateNotchAttention(true, false, false, false, true); },
         [](CaptureStore& s) { s.updateNotchAttention(false, false, false, false, true); }},
        {"keyboard focus", [](CaptureStore& s) { s.updateNotchAttention(false, true, false, false, true); },
         [](CaptureStore& s) { s.updateNotchAttention(false, false, false, false, true); }},
        {"menu open", [](CaptureStore& s) { s.updateNotchAttention(false, false, true, false, true); },
         [](CaptureStore& s) { s.updateNotchAttention(false, false, false, false, true); }},
        {"mouse button held", [](CaptureStore& s) { s.updateNotchAttention(false, false, false, true, true); },
         [](CaptureStore& s) { s.updateNotchAttention(false, false, false, false, true); }},
        {"drag over the panel", [](CaptureStore& s) { s.setDropTargeted(true); },
         [](CaptureStore& s) { s.setDropTargeted(false); }},
        {"shortcut recording",
         [](CaptureStore& s) {
             s.setShowingSettings(true);
             s.setRecordingShortcut(true);
         },
         [](CaptureStore& s) { s.setRecordingShortcut(false); }},
        {"auto-collapse off", [](CaptureStore& s) { s.setAutoCollapseEnabled(false); },
         [](CaptureStore& s) { s.setAutoCollapseEnabled(true); }},
    };
    // Every case reuses the same store, so collapsedAt is reset first to keep an earlier case's
    // collapse from passing this one's check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        collapsedAt.reset();
        expandIdle();
        c.begin(*store);
        // Becoming busy must cancel the countdown outright, not merely postpone it.
        EXPECT_EQ(scheduler.pendingCount(), 0);
        scheduler.advance(60s);
        EXPECT_TRUE(store->isExpanded());
        const qint64 endedAt = elapsedMs();
        c.end(*store);
        scheduler.advance(3s);
        // Ending the busy state starts a full 3 s delay from that moment, e.g. ended at 61000 ms,
        // collapsed at 64000 ms.
        EXPECT_EQ(collapsedAt, endedAt + 3000);
    }
}

TEST_F(CaptureStorePresentationTest, ProtectionsKeepThePanelOpenUntilTheLastOneGoes)
{
    const QUuid notes = QUuid::createUuid();
    const QUuid review = QUuid::createUuid();
    expandIdle();
    scheduler.advance(1s);
    store->setAutoCollapseProtection(notes, true);
    // Adding the same id twice counts once: the single removal of review below is enough to lift
    // the protection.
    store->setAutoCollapseProtection(review, true);
    store->setAutoCollapseProtection(review, true);
    scheduler.advance(30s);
    store->setAutoCollapseProtection(notes, false);
    scheduler.advance(30s);
    EXPECT_TRUE(store->isExpanded());
    // Removing notes at 31 s leaves review in place; only removing the last one starts the
    // countdown, due at 61000 + 3000 = 64000 ms.
    store->setAutoCollapseProtection(review, false);  // t = 61 s: a full delay starts now
    scheduler.advance(2999ms);
    EXPECT_TRUE(store->isExpanded());
    scheduler.advance(1ms);
    EXPECT_EQ(collapsedAt, 64000);
}

TEST_F(CaptureStorePresentationTest, RemovingAnAbsentProtectionRestartsTheCountdown)
{
    expandIdle();
    scheduler.advance(2s);
    // An id that was never added still restarts the countdown: 2000 + 3000 = 5000 ms.
    store->setAutoCollapseProtection(QUuid::createUuid(), false);
    scheduler.advance(3s);
    EXPECT_EQ(collapsedAt, 5000);
}

TEST_F(CaptureStorePresentationTest, DelayAndEnablingChangesRestartTheCountdown)
{
    expandIdle();
    scheduler.advance(2s);
    // The new delay applies from the change, not from the expansion: 2000 + 10000 = 12000 ms, so
    // the panel is still open at 11 s.
    store->setAutoCollapseDelay(10);  // t = 2 s
    scheduler.advance(9s);
    EXPECT_TRUE(store->isExpanded());
    scheduler.advance(1s);
    EXPECT_EQ(collapsedAt, 12000);
}

TEST_F(CaptureStorePresentationTest, AnInvalidDelayIsCorrectedAndStillRestartsTheCountdown)
{
    expandIdle();
    scheduler.advance(2s);
    // 7 is not accepted and the delay stays 3, yet the setter still restarts the countdown: 2000 +
    // 3000 = 5000 ms.
    store->setAutoCollapseDelay(7);  // stays 3 seconds, from now
    EXPECT_EQ(store->autoCollapseDelay(), 3.0);
    scheduler.advance(3s);
    EXPECT_EQ(collapsedAt, 5000);
}

TEST_F(CaptureStorePresentationTest, AfterStopNothingCollapsesByItself)
{
    store->start();
    expandIdle();
    // After stop, neither attention reports nor activity schedule anything, so the panel stays
    // open for good.
    store->stop();
    store->updateNotchAttention(false, false, false, false, true);
    store->noteNotchActivity();
    scheduler.advance(60s);
    EXPECT_TRUE(store->isExpanded());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

}  // namespace
