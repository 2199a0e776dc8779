// The notice chip as a widget: cross-fade on the frame clock, the details popover with its selectable
// plain text, the reveal through the file revealer, and a notice replaced while it is inspected.
#include "Views/NotchViewFixture.h"

#include "Views/Popover.h"
#include "Views/SafeText.h"
#include "Views/StatusNoticeView.h"

#include <QTextEdit>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// Each test gets a fresh store and a shown chip; the chip is built from *store, so makeStore must
// run before it.
class StatusNoticeViewTest : public NotchViewTest {
protected:
    void SetUp() override
    {
        makeStore();
        chip = std::make_unique<StatusNoticeView>(*store, environment());
        chip->show();
    }

    // Finds the message field by its object name inside the open details popover and returns an
    // empty string when there is none. The popover itself is not null-checked, so callers must
    // have it open.
    QString detailsMessage() const
    {
        auto* text = chip->detailsPopover()->findChild<QTextEdit*>(u"notice.details.message"_s);
        return text ? text->toPlainText() : QString();
    }

    // Owned by the fixture and replaced for every test in SetUp.
    std::unique_ptr<StatusNoticeView> chip;
};

// The loop runs the same notice cycle with motion animated and then reduced, and SCOPED_TRACE
// labels each failure with its pass. At 60 frames a second, 0.16 s is 9.6 frame intervals, so the
// tenth frame is the first one at or past the end of the fade. With motion reduced, the chip jumps
// straight to full progress and no frame is needed.
TEST_F(StatusNoticeViewTest, ANewNoticeCrossFadesInAndOutOnTheFrameClockUnlessMotionIsReduced)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduce motion" : "animated");
        motion.set(reduced);
        store->setStatusMessage(u"Mail shot copied."_s);
        // The chip shows a short label, not the message: "Mail shot copied." appears as "Copied".
        EXPECT_EQ(chip->content().text, u"Copied"_s);
        const int frames = runFrames();
        EXPECT_EQ(frames, reduced ? 0 : 10) << "0.16 s at 60 frames a second";
        EXPECT_DOUBLE_EQ(chip->fadeProgress(), 1.0);

        // Three seconds outlive the notice, so the chip falls back to the badge, and that change
        // runs its own fade of the same length.
        scheduler.advance(3s);
        EXPECT_FALSE(chip->content().noticeID) << "the badge after the lifetime";
        EXPECT_EQ(runFrames(), reduced ? 0 : 10);
        // The notice is cleared so the next pass starts from the badge again.
        store->setStatusMessage(std::nullopt);
    }
}

// One frame 0.05 s into the fade leaves it part-way done. Turning on reduced motion must then
// finish the fade and stop the ticker right away, without waiting for another frame.
TEST_F(StatusNoticeViewTest, ReduceMotionTurnedOnMidFadeEndsItAtOnce)
{
    store->setStatusMessage(u"Mail shot copied."_s);
    frameClock.advance(0.05);
    tickers.front()->frame();
    ASSERT_LT(chip->fadeProgress(), 1.0);
    motion.set(true);
    EXPECT_DOUBLE_EQ(chip->fadeProgress(), 1.0);
    EXPECT_FALSE(tickers.front()->isRunning());
}

TEST_F(StatusNoticeViewTest, ChipTextsComeFromTheNoticeAndTheTooltipIsLiteral)
{
    // The message mixes markup, an entity, a newline, Unicode direction-override marks and 10,000
    // more characters. The accessible name must carry it verbatim, while the tooltip must be
    // exactly what SafeText::toolTip makes of it.
    const QString hostile = u"<b>bold</b> & <a href='x'>link</a>\n\u202Ereversed\u202C"_s + QString(10'000, u'x');
    store->reportError(hostile);
    EXPECT_EQ(chip->accessibleName(), u"Needs attention: "_s + hostile);
    EXPECT_EQ(chip->accessibleDescription(), u"Open notification details"_s);
    EXPECT_EQ(chip->toolTip(), SafeText::toolTip(hostile + u" Click for details."_s));

    // With no notice, the chip shows the badge: its accessible name is the badge text, and a click
    // opens no popover.
    store->setStatusMessage(std::nullopt);
    EXPECT_EQ(chip->accessibleName(), u"ON DEVICE"_s);
    click(chip.get());
    EXPECT_EQ(chip->detailsPopover(), nullptr) << "the badge has no action";
}

// The popover must show the whole message as read-only text that can still be selected with the
// mouse. An error reported this way offers no reveal button.
TEST_F(StatusNoticeViewTest, DetailsShowTheWholeMessageAsPlainTextAndOutliveTheNotice)
{
    const QString message = u"Could not read <i>Mail</i> &amp; its window.\nSecond line \u05e9\u05dc\u05d5\u05dd"_s;
    store->reportError(message);
    click(chip.get());
    ASSERT_NE(chip->detailsPopover(), nullptr);
    EXPECT_TRUE(chip->detailsPopover()->isVisible());
    EXPECT_EQ(detailsMessage(), message);
    auto* text = chip->detailsPopover()->findChild<QTextEdit*>(u"notice.details.message"_s);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(chip->detailsPopover()->findChild<QWidget*>(u"notice.details.reveal"_s), nullptr);

    scheduler.advance(9s);  // the notice runs out while inspected
    store->setStatusMessage(u"Screenshot copied."_s);  // and a newer one arrives
    EXPECT_EQ(chip->content().text, u"Needs attention"_s) << "the chip keeps the inspected notice";
    EXPECT_EQ(detailsMessage(), message);

    // Closing through the button removes the popover, and only then does the chip move on to the
    // newer notice, which is still within its lifetime.
    click(child<QAbstractButton>(*chip->detailsPopover(), u"notice.details.close"_s));
    EXPECT_EQ(chip->detailsPopover(), nullptr);
    EXPECT_EQ(chip->content().text, u"Copied"_s) << "then the newer notice, still alive";
}

// A press inside the popover keeps it open; a press elsewhere on the desktop closes it. Because
// the notice expired during the inspection, the chip then goes straight back to the badge.
TEST_F(StatusNoticeViewTest, APressInAnotherApplicationEndsTheInspection)
{
    store->reportError(u"Could not read Mail."_s);
    click(chip.get());
    ASSERT_NE(chip->detailsPopover(), nullptr);
    pressOnDesktop(chip->detailsPopover()->geometry().center());
    ASSERT_NE(chip->detailsPopover(), nullptr) << "a press inside it keeps it";

    scheduler.advance(9s);  // the notice runs out while inspected
    pressOnDesktop(outside(chip->detailsPopover()));
    EXPECT_EQ(chip->detailsPopover(), nullptr);
    EXPECT_EQ(chip->content().text, u"ON DEVICE"_s) << "the chip lets the expired notice go";
}

TEST_F(StatusNoticeViewTest, RevealShowsTheExportedFolderAndKeepsTheDetailsOpen)
{
    // The real export road, onto the fake disk: the store's notice carries the new folder.
    const QString destination = u"/home/user/Exports"_s;
    // The destination folder must exist on the fake disk before the folder chooser answers with
    // it.
    localFiles.addFolder(destination);
    addToShelf(shot(u"Mail"_s, png()));
    store->exportSelected();
    folderChooser.answer(QUrl::fromLocalFile(destination));
    // Export finishes through scheduled work, so the test runs until the notice carries a reveal
    // URL. The assert then prints the status message, to show what the store reported instead.
    runUntil([this] { return store->statusNotice() && store->statusNotice()->revealURL(); });
    ASSERT_TRUE(store->statusNotice() && store->statusNotice()->revealURL()) << store->statusMessage().value_or(QString()).toStdString();
    const QUrl exportedFolder = *store->statusNotice()->revealURL();
    // Earlier reveals are cleared, so the list checked below holds only what the details button
    // reveals.
    fileRevealer.revealed.clear();

    click(chip.get());
    ASSERT_NE(chip->detailsPopover(), nullptr);
    auto* reveal = child<QAbstractButton>(*chip->detailsPopover(), u"notice.details.reveal"_s);
    EXPECT_EQ(reveal->accessibleName(), u"Show in File Manager"_s);
    click(reveal);  // whether the folder is still there is for the revealer to find out
    EXPECT_EQ(fileRevealer.revealed, QList<QUrl>{exportedFolder});
    EXPECT_NE(chip->detailsPopover(), nullptr) << "revealing does not close the details";
}

}  // namespace
