/*
 * Pins the three capture tabs: their order in allCases, each tab's title (which is also its raw
 * value), its symbol name and its copy-button title. It also checks that fromRawValue accepts
 * nothing but an exact title.
 */
#include "Models/CaptureTab.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

TEST(CaptureTab, TableOfTabsInOrder)
{
    struct Row {
        CaptureTab tab;
        QString title, symbol, copyTitle;
    };
    const std::vector<Row> rows = {
        {CaptureTab::screenshot, u"Screenshot"_s, u"photo"_s, u"Copy image"_s},
        {CaptureTab::text, u"Text"_s, u"text.alignleft"_s, u"Copy text"_s},
        {CaptureTab::tree, u"AX tree"_s, u"list.bullet.indent"_s, u"Copy tree"_s},
    };
    const auto all = CaptureTab::allCases();
    ASSERT_EQ(all.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.title.toStdString());
        EXPECT_EQ(all[i], row.tab);
        // id returns the tab itself, not a string.
        EXPECT_EQ(row.tab.id(), row.tab);
        EXPECT_EQ(row.tab.rawValue(), row.title);
        EXPECT_EQ(row.tab.symbol(), row.symbol);
        EXPECT_EQ(row.tab.copyTitle(), row.copyTitle);
        // Parsing a title must give back the tab it came from.
        EXPECT_EQ(CaptureTab::fromRawValue(row.title), row.tab);
    }
}

TEST(CaptureTab, TitleMustMatchExactly)
{
    // A lowercase letter, a different capital, a trailing space, a lowercase title, a partial word
    // and an empty string must all be rejected.
    for (const QString& text : {u"ax tree"_s, u"AX Tree"_s, u"AX tree "_s, u"screenshot"_s, u"tree"_s, u""_s}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(CaptureTab::fromRawValue(text).has_value());
    }
}

}  // namespace
