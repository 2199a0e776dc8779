// The status line: messages become notices of the kind their wording says, errors are always errors, and
// assisted paste reports through the same line.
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

}  // namespace
