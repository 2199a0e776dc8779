/*
 * These tests cover PasteboardItem, which keeps one entry per type in first-insertion order and
 * stores strings as UTF-8 bytes. They also cover FakePasteboard, whose change count treats a clear
 * followed by its first write as a single change. A second write or another owner's copy each
 * raise the count by one. The pasteboard reports every request for a type to an onRequest
 * callback, saying whether the request was served and for which process.
 */
#include "Fakes/FakePasteboard.h"
#include "Platform/PasteboardType.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace corvalume;
using namespace Qt::StringLiterals;

TEST(PasteboardItem, KeepsFlavoursInOrderAndReplacesInPlace)
{
    // Setting html a second time replaces its bytes but keeps its first place among the types.
    PasteboardItem item;
    item.setData(PasteboardType::html, "<p>a</p>");
    item.setData(PasteboardType::png, QByteArray("\x89PNG", 4));
    item.setString(PasteboardType::plainText, u"caf\u00e9"_s);
    item.setData(PasteboardType::html, "<p>b</p>");

    EXPECT_EQ(item.types(), (QStringList{PasteboardType::html, PasteboardType::png, PasteboardType::plainText}));
    EXPECT_EQ(item.data(PasteboardType::html), QByteArray("<p>b</p>"));
    // é is stored as its two UTF-8 bytes, 0xc3 0xa9.
    EXPECT_EQ(item.data(PasteboardType::plainText), QByteArray("caf\xc3\xa9"));
    EXPECT_EQ(item.string(PasteboardType::plainText), u"caf\u00e9"_s);
    EXPECT_FALSE(item.data(PasteboardType::tiff).has_value());
    EXPECT_FALSE(item.string(PasteboardType::tiff).has_value());
}

TEST(FakePasteboard, ChangeCountFollowsClearsWritesAndOtherOwners)
{
    FakePasteboard pasteboard;
    PasteboardItem item;
    item.setString(PasteboardType::plainText, u"one"_s);

    // clearContents returns the change count it leaves behind, which matches changeCount.
    const qint64 cleared = pasteboard.clearContents();
    EXPECT_EQ(cleared, pasteboard.changeCount());
    ASSERT_TRUE(pasteboard.write(item));
    EXPECT_EQ(pasteboard.changeCount(), cleared) << "filling a just-emptied pasteboard is not a new change";
    EXPECT_EQ(pasteboard.currentItem(), item);

    ASSERT_TRUE(pasteboard.write(item));
    EXPECT_EQ(pasteboard.changeCount(), cleared + 1) << "a second write replaces the contents";

    pasteboard.simulateForeignCopy(PasteboardItem({{PasteboardType::plainText, "other"}}));
    EXPECT_EQ(pasteboard.changeCount(), cleared + 2);
    EXPECT_EQ(pasteboard.string(PasteboardType::plainText), u"other"_s);

    // With writes refused, write returns false and the just-cleared pasteboard stays empty.
    pasteboard.acceptsWrites = false;
    pasteboard.clearContents();
    EXPECT_FALSE(pasteboard.write(item));
    EXPECT_EQ(pasteboard.itemCount(), 0);
    EXPECT_TRUE(pasteboard.types().isEmpty());
}

TEST(FakePasteboard, ReportsRequests)
{
    FakePasteboard pasteboard;
    pasteboard.write(PasteboardItem({{PasteboardType::png, "PNG"}}));
    std::vector<std::tuple<QString, bool, qint32>> requests;
    // Each request is recorded with its type, whether it was served and its process identifier.
    pasteboard.onRequest = [&](const PasteboardRequest& r) { requests.emplace_back(r.type, r.served, r.processIdentifier); };
    EXPECT_TRUE(pasteboard.simulateRequest(PasteboardType::png, 7));
    // Only png was written, so a plainText request is reported as not served.
    EXPECT_FALSE(pasteboard.simulateRequest(PasteboardType::plainText, 7));
    // A request with no type is reported with process identifier 0 and is not served.
    EXPECT_FALSE(pasteboard.simulateRequest({}));
    EXPECT_EQ(requests, (std::vector<std::tuple<QString, bool, qint32>>{
                            {PasteboardType::png, true, 7}, {PasteboardType::plainText, false, 7}, {{}, false, 0}}));
}
