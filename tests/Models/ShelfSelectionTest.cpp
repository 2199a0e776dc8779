/*
 * Exercises ShelfSelection, which holds an active flag, a set of selected shot ids and an optional
 * anchor. toggle and extend take the current shelf order, so a range follows the shots' positions.
 * reconcile trims the selection after shots leave the shelf, and begin and end turn the mode on
 * and off. The fixture makes a shelf of seven fresh ids, and positions() turns 1-based shelf
 * positions into the expected set of ids.
 */
#include "Models/ShelfSelection.h"

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

class ShelfSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Seven new ids are made for each test, so no two tests share them.
        for (int i = 0; i < 7; ++i)
            shelf << QUuid::createUuid();
    }
    QSet<QUuid> positions(std::initializer_list<int> list) const
    {
        QSet<QUuid> out;
        for (int p : list)
            out.insert(shelf.at(p - 1));
        return out;
    }
    QList<QUuid> shelf;  // position 1 is shelf[0]
};

TEST_F(ShelfSelectionTest, ToggleOfAnIdOffTheShelfChangesNothing)
{
    ShelfSelection s;
    s.toggle(QUuid::createUuid(), shelf);
    // An id that is not on the shelf leaves the default state, with the mode still off.
    EXPECT_EQ(s, ShelfSelection{});
}

TEST_F(ShelfSelectionTest, ToggleTwiceLeavesModeOnWithTheAnchor)
{
    ShelfSelection s;
    s.toggle(shelf[2], shelf);
    EXPECT_TRUE(s.isActive);
    EXPECT_EQ(s.ids, positions({3}));
    // A second toggle removes the id, but the mode and the anchor stay.
    s.toggle(shelf[2], shelf);
    EXPECT_TRUE(s.isActive);
    EXPECT_TRUE(s.ids.isEmpty());
    EXPECT_EQ(s.anchor, shelf[2]);
}

TEST_F(ShelfSelectionTest, ExtendAddsRangesInEitherDirectionAndKeepsTheAnchor)
{
    ShelfSelection s;
    s.toggle(shelf[3], shelf);  // anchor at position 4
    // With the anchor at position 4, extending to position 1 selects 1 through 4 inclusive.
    s.extend(shelf[0], shelf);
    EXPECT_EQ(s.ids, positions({1, 2, 3, 4}));
    // Extending to position 6 adds 5 and 6 and keeps 1 through 3 from before, so the ranges add up
    // rather than replace each other.
    s.extend(shelf[5], shelf);
    EXPECT_EQ(s.ids, positions({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(s.anchor, shelf[3]);
}

TEST_F(ShelfSelectionTest, ExtendWithoutAUsableAnchorSelectsOnlyTheClickedShot)
{
    ShelfSelection s;
    s.extend(shelf[4], shelf);
    EXPECT_TRUE(s.isActive);
    EXPECT_EQ(s.ids, positions({5}));
    EXPECT_EQ(s.anchor, shelf[4]);

    // This anchor is on no shelf, so extend treats it as if there were no anchor at all.
    ShelfSelection stale{.isActive = true, .ids = {}, .anchor = QUuid::createUuid()};
    stale.extend(shelf[1], shelf);
    EXPECT_EQ(stale.ids, positions({2}));
    EXPECT_EQ(stale.anchor, shelf[1]);

    ShelfSelection untouched;
    // An unknown id with no anchor changes nothing and does not turn the mode on.
    untouched.extend(QUuid::createUuid(), shelf);
    EXPECT_EQ(untouched, ShelfSelection{});
}

TEST_F(ShelfSelectionTest, SelectAll)
{
    ShelfSelection s;
    s.selectAll(shelf);
    EXPECT_TRUE(s.isActive);
    EXPECT_EQ(s.ids.size(), shelf.size());
    // After select all, the anchor is the first shot on the shelf.
    EXPECT_EQ(s.anchor, shelf[0]);

    ShelfSelection empty;
    // On an empty shelf the mode still turns on, but there is no anchor to set.
    empty.selectAll({});
    EXPECT_TRUE(empty.isActive);
    EXPECT_TRUE(empty.ids.isEmpty());
    EXPECT_FALSE(empty.anchor.has_value());
}

TEST_F(ShelfSelectionTest, ReconcileDropsLeftShotsAndEndsOnAnEmptyShelf)
{
    ShelfSelection s;
    s.toggle(shelf[1], shelf);
    s.toggle(shelf[2], shelf);  // anchor
    QList<QUuid> smaller = shelf;
    smaller.removeAt(2);
    // Position 3, the anchor, left the shelf, so the anchor is cleared while position 2 stays
    // selected.
    s.reconcile(smaller);
    EXPECT_EQ(s.ids, positions({2}));
    EXPECT_FALSE(s.anchor.has_value());
    EXPECT_TRUE(s.isActive);

    smaller.removeAt(1);
    s.reconcile(smaller);
    EXPECT_TRUE(s.ids.isEmpty());
    EXPECT_TRUE(s.isActive);  // mode stays on while the shelf has shots

    // An empty shelf resets everything to the default state, including the mode.
    s.reconcile({});
    EXPECT_EQ(s, ShelfSelection{});
}

TEST_F(ShelfSelectionTest, BeginAndEnd)
{
    ShelfSelection s;
    s.toggle(shelf[0], shelf);
    // begin keeps what was already selected, while end clears the ids, the anchor and the mode.
    s.begin();
    EXPECT_EQ(s.ids, positions({1}));
    s.end();
    EXPECT_EQ(s, ShelfSelection{});
}

}  // namespace
