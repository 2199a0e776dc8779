/*
 * Checks how a StatusNotice gets its title and kind from the wording of its message when no kind
 * is given, and how a given kind overrides the derived one. It also checks that the expiry is the
 * creation time plus the kind's lifetime. Every notice is created at the fixed instant t0, so
 * expiry can be compared in whole seconds from it.
 */
#include "Models/StatusNotice.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;
using Kind = StatusNotice::Kind;

namespace {

// A fixed UTC instant; only the offsets from it matter.
const QDateTime t0(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC);

TEST(StatusNoticeSummary, OrderedWordingRules)
{
    struct Case {
        QString message;
        QString title;
        Kind kind;
    };
    // Rules apply in order: "Captured Editor · copied" gets Copied, not Captured. "SESSION
    // CAPTURES CLEARED." matches regardless of case, but without its final period it falls through
    // to Notice. The leading spaces and newline of the first message do not stop it from counting
    // as an error.
    const std::vector<Case> cases = {
        {u"  Could not copy the capture.\n"_s, u"Needs attention"_s, Kind::error},
        {u"Export failed: disk full."_s, u"Needs attention"_s, Kind::error},
        {u"Paste assistance stopped because the destination is unavailable."_s, u"Needs attention"_s, Kind::error},
        {u"Exported to /tmp/x."_s, u"Exported"_s, Kind::success},
        {u"Editor shot copied."_s, u"Copied"_s, Kind::success},
        {u"Text copied from Editor."_s, u"Copied"_s, Kind::success},
        {u"Shot copied. Paste it anywhere."_s, u"Copied"_s, Kind::success},
        {u"Captured Editor \u00b7 copied"_s, u"Copied"_s, Kind::success},
        {u"3 shots copied. Compact context was used."_s, u"Notice"_s, Kind::info},
        {u"Removed the shot."_s, u"Removed"_s, Kind::success},
        {u"SESSION CAPTURES CLEARED."_s, u"Cleared"_s, Kind::success},
        {u"Session captures cleared"_s, u"Notice"_s, Kind::info},
        {u"Captured Editor."_s, u"Captured"_s, Kind::success},
        {u"Added 2 shots."_s, u"Added"_s, Kind::success},
        {u"Capture shortcut set to Ctrl+Shift+2."_s, u"Shortcut saved"_s, Kind::success},
        {u"Adding the dropped image\u2026"_s, u"Adding\u2026"_s, Kind::info},
        {u"Enable the permissions to capture."_s, u"Set up capture"_s, Kind::info},
        {u"Open an app window first."_s, u"Open an app"_s, Kind::info},
        {QString(), u"Notice"_s, Kind::info},
        {u"Could not\u0301 a combining mark breaks the prefix."_s, u"Notice"_s, Kind::info},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // No kind is passed, so the wording decides; no URL is passed either.
        const StatusNotice notice(c.message, std::nullopt, std::nullopt, t0);
        EXPECT_EQ(notice.title(), c.title);
        EXPECT_EQ(notice.kind(), c.kind);
        // The message is kept exactly as given, whitespace included.
        EXPECT_EQ(notice.message(), c.message);
        // For example, an error's lifetime puts its expiry 8 seconds after t0.
        EXPECT_EQ(t0.secsTo(notice.expiresAt()), StatusNotice::lifetimeSeconds(c.kind));
    }
}

TEST(StatusNotice, GivenKindWins)
{
    // A given error kind wins over wording that alone would give Exported, and it also sets the
    // 8-second lifetime.
    const StatusNotice error(u"Exported to /tmp."_s, Kind::error, std::nullopt, t0);
    EXPECT_EQ(error.title(), u"Needs attention"_s);
    EXPECT_EQ(t0.secsTo(error.expiresAt()), 8);

    // A given info kind sets the 5-second lifetime, while the title still comes from the word
    // "Removed".
    const StatusNotice removed(u"Removed 2 shots."_s, Kind::info, std::nullopt, t0);
    EXPECT_EQ(removed.title(), u"Removed"_s);
    EXPECT_EQ(t0.secsTo(removed.expiresAt()), 5);
}

TEST(StatusNotice, RemainingDurationAndExpiry)
{
    // A success notice lives 3 seconds: 2.5 remain at 0.5 s, the remainder stops at 0 after
    // expiry, and the notice is expired at exactly 3 s but not at 2.999 s.
    const StatusNotice notice(u"Captured Editor."_s, std::nullopt, QUrl::fromLocalFile(u"/tmp"_s), t0);
    EXPECT_DOUBLE_EQ(notice.remainingDuration(t0.addMSecs(500)), 2.5);
    EXPECT_DOUBLE_EQ(notice.remainingDuration(t0.addSecs(10)), 0.0);
    EXPECT_FALSE(notice.isExpired(t0.addMSecs(2999)));
    EXPECT_TRUE(notice.isExpired(t0.addSecs(3)));
}

TEST(StatusNotice, EqualityIncludesTheIdentifier)
{
    const StatusNotice a(u"Hello"_s, std::nullopt, std::nullopt, t0);
    const StatusNotice b(u"Hello"_s, std::nullopt, std::nullopt, t0);
    // Two notices with the same text and time still differ, because each has its own identifier; a
    // copy keeps that identifier and compares equal.
    EXPECT_NE(a, b);
    const StatusNotice copy = a;
    EXPECT_EQ(copy, a);
}

}  // namespace
