// The status-notice chip: what it shows per kind, when a notice stops showing, replacement and inspection,
// driven by the real store's notices on the virtual clock.
#include "Stores/CaptureStoreFixture.h"

#include "Views/StatusNoticeContent.h"

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// The chip state runs on the virtual scheduler, and the store's notice signal feeds it each new
// notice. changes counts the chip's onChange calls. The connection's context is the store, so the
// connection ends when the store is destroyed.
class StatusNoticeContentTest : public CaptureStoreTest {
protected:
    void SetUp() override
    {
        makeStore();
        chip = std::make_unique<StatusNoticeChipState>(scheduler);
        chip->onChange = [this] { ++changes; };
        QObject::connect(store.get(), &CaptureStore::statusNoticeChanged, store.get(),
                         [this] { chip->setNotice(store->statusNotice()); });
    }

    std::optional<QUuid> visibleID() const
    {
        const std::optional<StatusNotice> visible = chip->visibleNotice();
        // Reduces the visible notice to its id, which gives the tests something to compare.
        return visible ? std::optional(visible->id()) : std::nullopt;
    }
    // This dereferences the notice unchecked, so it is only called after a notice has been raised.
    QUuid noticeID() const { return store->statusNotice()->id(); }

    std::unique_ptr<StatusNoticeChipState> chip;
    int changes = 0;
};

// The store chooses each notice's kind. The expected lifetimes are 3000, 5000 and 8000 ms: a
// notice stays visible 1 ms before its lifetime ends, hides exactly at it, and triggers one
// change.
TEST_F(StatusNoticeContentTest, EachKindHasItsSymbolTintTitleAndLifetime)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        QString title;
        QString symbol;
        NoticeTint tint;
        int lifetimeMs;
    };
    const std::vector<Case> cases{
        {"success", [&] { store->setStatusMessage(u"Mail shot copied."_s); }, u"Copied"_s,
         u"checkmark.circle.fill"_s, NoticeTint::accent, 3000},
        {"info", [&] { store->setStatusMessage(u"Adding dropped Vistrel\u2026"_s); }, u"Adding\u2026"_s,
         u"info.circle"_s, NoticeTint::accent, 5000},
        {"error", [&] { store->reportError(u"Could not copy the capture."_s); }, u"Needs attention"_s,
         u"exclamationmark.circle.fill"_s, NoticeTint::orange, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's notice has already expired, so counting starts fresh.
        changes = 0;
        c.raise();
        const StatusNotice notice = *store->statusNotice();

        const NoticeChipContent content = noticeChip(chip->visibleNotice());
        EXPECT_EQ(content.noticeID, notice.id());
        EXPECT_EQ(content.text, c.title);
        EXPECT_EQ(content.symbol, c.symbol);
        EXPECT_EQ(content.tint, c.tint);
        EXPECT_EQ(content.accessibleName, c.title + u": "_s + notice.message());
        EXPECT_EQ(content.accessibleDescription, u"Open notification details"_s);
        EXPECT_EQ(content.toolTip, notice.message() + u" Click for details."_s);

        const NoticeDetailsContent details = noticeDetails(notice);
        EXPECT_EQ(details.title, c.title);
        EXPECT_EQ(details.symbol, c.symbol);
        EXPECT_EQ(details.tint, c.tint);
        EXPECT_EQ(details.message, notice.message());

        scheduler.advance(std::chrono::milliseconds(c.lifetimeMs - 1));
        EXPECT_EQ(visibleID(), notice.id()) << "shown until its lifetime has run out";
        EXPECT_EQ(changes, 0);
        scheduler.advance(1ms);
        EXPECT_FALSE(visibleID()) << "hidden at exactly its lifetime";
        EXPECT_EQ(changes, 1);
        // Expiry affects only the chip; the store still holds the same notice.
        EXPECT_EQ(store->statusNotice(), notice) << "the chip never changes the store's notice";
    }
}

TEST_F(StatusNoticeContentTest, WithoutANoticeTheOnDeviceBadgeShows)
{
    const NoticeChipContent badge = noticeChip(chip->visibleNotice());
    EXPECT_FALSE(badge.noticeID);
    EXPECT_EQ(badge.text, u"ON DEVICE"_s);
    EXPECT_EQ(badge.symbol, u"lock.fill"_s);
    EXPECT_EQ(badge.toolTip, u"Captures stay on this computer until you copy or export them."_s);
    // With no notice there is nothing to wait for, so no timer is pending.
    EXPECT_EQ(scheduler.pendingCount(), 0) << "no notice, no wait";
}

// The first notice appears at 0 and the second at 2 s. The first notice's end at 3 s causes no
// change, and the second hides at 5 s with one change.
TEST_F(StatusNoticeContentTest, ANewNoticeReplacesTheShownOneWithItsOwnFullLifetime)
{
    store->setStatusMessage(u"Mail shot copied."_s);
    const QUuid first = noticeID();
    scheduler.advance(2s);
    store->setStatusMessage(u"Mail shot copied."_s);  // the same words are a new notice
    const QUuid second = noticeID();
    ASSERT_NE(first, second);
    EXPECT_EQ(visibleID(), second);

    scheduler.advance(1s);  // the first notice's end passes unnoticed
    EXPECT_EQ(visibleID(), second);
    EXPECT_EQ(changes, 0);
    scheduler.advance(2s);
    EXPECT_FALSE(visibleID());
    EXPECT_EQ(changes, 1);
}

TEST_F(StatusNoticeContentTest, TheStoreClearingItsNoticeShowsTheBadgeAndEndsTheWait)
{
    store->setStatusMessage(u"Mail shot copied."_s);
    // Clearing the notice shows the badge at once and cancels the pending wait, so no change ever
    // fires later.
    store->setStatusMessage(std::nullopt);
    EXPECT_FALSE(visibleID());
    scheduler.advance(10s);
    EXPECT_EQ(changes, 0);
}

// The notice is first seen at 3 s, exactly its 3000 ms lifetime, so it never shows and cannot be
// inspected.
TEST_F(StatusNoticeContentTest, ANoticeAlreadyOverWhenFirstSeenNeverShows)
{
    store->setStatusMessage(u"Mail shot copied."_s);
    scheduler.advance(3s);
    StatusNoticeChipState late(scheduler);
    int lateChanges = 0;
    late.onChange = [&] { ++lateChanges; };
    late.setNotice(store->statusNotice());
    EXPECT_FALSE(late.visibleNotice());
    late.inspect();
    EXPECT_FALSE(late.inspectedNotice()) << "nothing to inspect on the badge";
    scheduler.advance(10s);
    EXPECT_EQ(lateChanges, 0);
}

// An inspected notice stays visible past its lifetime. When inspection ends, a newer notice shows
// only if it is still alive: the error, with its 8000 ms lifetime, is; the success notice,
// advanced 3 s, is not.
TEST_F(StatusNoticeContentTest, AnInspectedNoticeStaysUntilItsDetailsClose)
{
    struct Case {
        const char* name;
        std::function<void()> meanwhile;  // while inspected, after the lifetime ran out
        bool newerShowsAfterwards;
    };
    const std::vector<Case> cases{
        {"nothing newer", [] {}, false},
        {"a newer notice still alive", [&] { store->reportError(u"Could not copy text."_s); }, true},
        {"a newer notice that ran out too",
         [&] {
             store->setStatusMessage(u"Screenshot copied."_s);
             scheduler.advance(3s);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setStatusMessage(u"Mail shot copied."_s);
        const QUuid inspected = noticeID();
        chip->inspect();
        ASSERT_EQ(chip->inspectedNotice()->id(), inspected);
        scheduler.advance(5s);
        c.meanwhile();
        EXPECT_EQ(visibleID(), inspected) << "the chip keeps the inspected notice";

        chip->endInspection();
        EXPECT_EQ(visibleID(), c.newerShowsAfterwards ? std::optional(noticeID()) : std::nullopt);
        // The notice is cleared, so the next case starts from the badge.
        store->setStatusMessage(std::nullopt);
    }
}

// A reveal URL exists only when the notice was built with a folder.
TEST_F(StatusNoticeContentTest, OnlyANoticeWithAFolderOffersTheReveal)
{
    const QUrl folder = QUrl::fromLocalFile(u"/tmp/Corvalume Export"_s);
    const StatusNotice exported(u"Exported to Corvalume Export."_s, std::nullopt, folder, scheduler.wallNow());
    const StatusNotice copied(u"Mail shot copied."_s, std::nullopt, std::nullopt, scheduler.wallNow());
    EXPECT_EQ(noticeDetails(exported).revealURL, folder);
    EXPECT_FALSE(noticeDetails(copied).revealURL);
    EXPECT_EQ(NoticeDetailsContent::revealText(), u"Show in File Manager"_s);
    EXPECT_EQ(NoticeDetailsContent::revealToolTip(), u"Reveal the exported capture folder in the file manager."_s);
}

// No measurement gives 44. Measured values are clamped to the range 20 to 220, so 14 becomes 20
// and 4000 becomes 220, while 87.5 passes unchanged.
TEST_F(StatusNoticeContentTest, MessageAreaKeepsBetweenTwentyAndTwoHundredTwentyPoints)
{
    const std::vector<std::pair<std::optional<double>, double>> cases{
        {std::nullopt, 44}, {0, 20}, {14, 20}, {20, 20}, {87.5, 87.5}, {220, 220}, {4000, 220}};
    for (const auto& [measured, height] : cases)
        EXPECT_EQ(noticeMessageAreaHeight(measured), height) << (measured ? *measured : -1);
}

}  // namespace
