// The status line: messages become notices of the kind their wording says, errors are always errors,
// assisted paste reports through the same line, and settings that could not be saved (with what the display
// lacks for assisted paste) are said where the user sees them.
#include "CaptureStoreFixture.h"

#include "Services/AssistedPasteResult.h"

#include <QSignalSpy>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

TEST_F(CaptureStoreTest, StatusMessagesRaiseNoticesOfTheKindTheirWordingGives)
{
    using Kind = StatusNotice::Kind;
    struct Case {
        QString message;
        std::optional<Kind> kind;  // nothing: no notice
        QString title;
    };
    const std::vector<Case> cases = {
        {u"Session captures cleared."_s, Kind::success, u"Cleared"_s},
        {u"Capture shortcut set to Ctrl+Shift+2."_s, Kind::success, u"Shortcut saved"_s},
        {u"Could not copy the capture."_s, Kind::error, u"Needs attention"_s},
        {u"Open an app window, then press Ctrl+Shift+2 to capture it."_s, Kind::info, u"Open an app"_s},
        {u"  Could not copy text.\n"_s, Kind::error, u"Needs attention"_s},
        {u" \n\t "_s, std::nullopt, {}},
        {QString(), std::nullopt, {}},
    };
    makeStore();
    scheduler.advance(90s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        store->setStatusMessage(c.message);
        EXPECT_EQ(store->statusMessage(), c.message);
        ASSERT_EQ(store->statusNotice().has_value(), c.kind.has_value());
        if (!c.kind)
            continue;
        EXPECT_EQ(store->statusNotice()->kind(), *c.kind);
        EXPECT_EQ(store->statusNotice()->title(), c.title);
        // The notice keeps the message as it was given, spaces and line breaks included.
        EXPECT_EQ(store->statusNotice()->message(), c.message);
        EXPECT_EQ(store->statusNotice()->createdAt(), scheduler.wallNow());
    }
    store->setStatusMessage(u"Removed Notes shot."_s);
    store->setStatusMessage(std::nullopt);
    EXPECT_FALSE(store->statusNotice());
}

TEST_F(CaptureStoreTest, TheSameMessageAgainShowsANewNotice)
{
    makeStore();
    QSignalSpy messages(store.get(), &CaptureStore::statusMessageChanged);
    QSignalSpy notices(store.get(), &CaptureStore::statusNoticeChanged);
    store->setStatusMessage(u"Session captures cleared."_s);
    const QUuid first = store->statusNotice()->id();
    scheduler.advance(1s);
    store->setStatusMessage(u"Session captures cleared."_s);
    EXPECT_NE(store->statusNotice()->id(), first);
    EXPECT_EQ(store->statusNotice()->createdAt(), scheduler.wallNow());
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(notices.count(), 2);
}

TEST_F(CaptureStoreTest, ReportedErrorsAreErrorNoticesWhateverTheirWording)
{
    makeStore();
    for (const QString& message : {u"Captured Notes · 3 accessibility elements"_s, QString()}) {
        SCOPED_TRACE(message.toStdString());
        store->reportError(message);
        EXPECT_EQ(store->statusMessage(), message);
        ASSERT_TRUE(store->statusNotice());
        EXPECT_EQ(store->statusNotice()->kind(), StatusNotice::Kind::error);
        EXPECT_EQ(store->statusNotice()->title(), u"Needs attention"_s);
        EXPECT_EQ(store->statusNotice()->message(), message);
        EXPECT_EQ(store->statusNotice()->expiresAt(), scheduler.wallNow().addSecs(8));
    }
}

TEST_F(CaptureStoreTest, AssistedPasteResultsShowTheirMessageExceptEventsSent)
{
    makeStore();
    store->setStatusMessage(u"Notes shot copied."_s);
    assistedPaste.deliver(AssistedPasteResult::eventsSent());
    EXPECT_EQ(store->statusMessage(), u"Notes shot copied."_s);

    assistedPaste.deliver(AssistedPasteResult::unavailable(u"Paste assistance needs Accessibility access."_s));
    EXPECT_EQ(store->statusMessage(), u"Paste assistance needs Accessibility access."_s);
    assistedPaste.deliver(AssistedPasteResult::cancelled(u"Paste assistance stopped."_s));
    EXPECT_EQ(store->statusMessage(), u"Paste assistance stopped."_s);

    // A result that arrives after the store is gone changes nothing and does not crash.
    store.reset();
    EXPECT_FALSE(assistedPaste.onResult);
    assistedPaste.deliver(AssistedPasteResult::cancelled(u"Late."_s));
}

// A settings file that refuses every write, as a read-only settings folder does.
class CaptureStoreUnsavedSettingsTest : public CaptureStoreTest {
protected:
    static QString sentence()
    {
        return u"Could not save your settings in /home/user/.config/corvalume: You don't have permission to write "
               u"there. Changes last until Corvalume quits."_s;
    }

    // A preference changed while its write fails, as from the panel's right-click menu.
    void changeFailing(bool soundOn)
    {
        preferences.problems = {{.kind = UserDefaultsProblem::Kind::notSaved,
                                 .path = u"/home/user/.config/corvalume"_s,
                                 .reason = u"You don't have permission to write there."_s}};
        store->setCaptureSoundEnabled(soundOn);
        EXPECT_EQ(store->captureSoundEnabled(), soundOn) << "kept for this run";
    }

    bool showsUnsavedSettings() const
    {
        return store->statusNotice() && store->statusNotice()->message() == sentence()
            && !store->statusNotice()->isExpired(scheduler.wallNow());
    }

    void SetUp() override
    {
        makeStore();
        store->start();
        scheduler.runUntilIdle();
    }
};

TEST_F(CaptureStoreUnsavedSettingsTest, AChangeMadeWhileCollapsedIsSaidWhenThePanelOpensWithItsWholeLifetime)
{
    changeFailing(false);
    EXPECT_FALSE(store->statusNotice()) << "nothing runs out on a collapsed panel";
    scheduler.advance(60s);

    store->showShelf();
    scheduler.runUntilIdle();
    ASSERT_TRUE(showsUnsavedSettings());
    EXPECT_EQ(store->statusNotice()->kind(), StatusNotice::Kind::error);
    EXPECT_EQ(store->statusNotice()->createdAt(), scheduler.wallNow());
    const QUuid told = store->statusNotice()->id();

    // Said once its lifetime has run on the panel: collapsing and opening again says nothing more.
    scheduler.advance(8s);
    EXPECT_FALSE(showsUnsavedSettings());
    store->collapse();
    store->showShelf();
    scheduler.advance(10s);
    EXPECT_EQ(store->statusNotice()->id(), told);
    EXPECT_FALSE(showsUnsavedSettings());

    // Every later change that fails is said again: on the opened panel at once, on a collapsed one when it
    // opens.
    changeFailing(true);
    ASSERT_TRUE(showsUnsavedSettings());
    EXPECT_NE(store->statusNotice()->id(), told);
    const QUuid again = store->statusNotice()->id();
    scheduler.advance(2s);
    changeFailing(false);
    ASSERT_TRUE(showsUnsavedSettings());
    EXPECT_NE(store->statusNotice()->id(), again);
    EXPECT_EQ(store->statusNotice()->expiresAt(), scheduler.wallNow().addSecs(8));

    scheduler.advance(8s);
    store->collapse();
    changeFailing(true);
    scheduler.advance(30s);
    EXPECT_FALSE(showsUnsavedSettings());
    store->toggleExpanded();
    scheduler.runUntilIdle();
    EXPECT_TRUE(showsUnsavedSettings());
}

TEST_F(CaptureStoreUnsavedSettingsTest, ItWaitsForTheNoticeThePanelOpenedWithAndReturnsWhenCutShort)
{
    changeFailing(false);
    // The panel opens with an operation's own notice: that one keeps its 5 s, then the failure follows.
    store->setStatusMessage(u"Open an app window, then press Ctrl+Shift+2 to capture it."_s);
    store->showShelf();
    scheduler.runUntilIdle();
    EXPECT_EQ(store->statusNotice()->title(), u"Open an app"_s);
    scheduler.advance(4900ms);
    EXPECT_FALSE(showsUnsavedSettings());
    scheduler.advance(100ms);
    ASSERT_TRUE(showsUnsavedSettings());

    // A copy cuts it short: it comes back with a whole lifetime once the copy's notice has had its 3 s.
    scheduler.advance(2s);
    store->setStatusMessage(u"Notes shot copied."_s);
    scheduler.runUntilIdle();
    EXPECT_EQ(store->statusNotice()->title(), u"Copied"_s);
    scheduler.advance(3s);
    ASSERT_TRUE(showsUnsavedSettings());
    EXPECT_EQ(store->statusNotice()->expiresAt(), scheduler.wallNow().addSecs(8));

    // Cleared while it shows (a capture starts): said again once the panel has room, and only when open.
    scheduler.advance(1s);
    store->collapse();
    store->setStatusMessage(std::nullopt);
    scheduler.advance(20s);
    EXPECT_FALSE(store->statusNotice());
    store->showShelf();
    scheduler.runUntilIdle();
    EXPECT_TRUE(showsUnsavedSettings());
    scheduler.advance(8s);
    EXPECT_FALSE(showsUnsavedSettings());
    EXPECT_EQ(scheduler.pendingCount(), 1) << "nothing waits but the permission refresh";
}

// Owed at once, the settings and what the display lacks (an automatic copy on a collapsed panel) are said in
// turn, each with its whole lifetime, the later first.
TEST_F(CaptureStoreUnsavedSettingsTest, TwoOwedNoticesAreSaidInTurn)
{
    const QString lacks = u"Paste assistance is unavailable. The X server does not offer XTest, which pasting "
                          u"needs. The rich shot is still on the clipboard."_s;
    changeFailing(false);
    assistedPaste.deliver(AssistedPasteResult::unavailableOnThisDisplay(lacks));
    EXPECT_FALSE(store->statusNotice());
    store->showShelf();
    scheduler.runUntilIdle();
    ASSERT_TRUE(store->statusNotice());
    EXPECT_EQ(store->statusNotice()->message(), lacks);
    scheduler.advance(8s);
    ASSERT_TRUE(showsUnsavedSettings());
    EXPECT_EQ(store->statusNotice()->createdAt(), scheduler.wallNow());
    scheduler.advance(8s);
    EXPECT_FALSE(showsUnsavedSettings());
    EXPECT_EQ(scheduler.pendingCount(), 1) << "nothing waits but the permission refresh";
}

TEST_F(CaptureStoreUnsavedSettingsTest, ANewShortcutThatCannotBeSavedIsSaidAfterItsConfirmation)
{
    store->onRegisterShortcut = [](const CaptureShortcut&) { return RegistrationResult::success(); };
    store->showCaptureSettings();
    scheduler.runUntilIdle();
    preferences.problems = {{.kind = UserDefaultsProblem::Kind::notSaved,
                             .path = u"/home/user/.config/corvalume"_s,
                             .reason = u"You don't have permission to write there."_s}};
    store->setCaptureShortcut(CaptureShortcut::defaultShortcut());
    scheduler.runUntilIdle();
    EXPECT_EQ(store->statusNotice()->title(), u"Shortcut saved"_s);
    scheduler.advance(3s);
    EXPECT_TRUE(showsUnsavedSettings());
}

}  // namespace
