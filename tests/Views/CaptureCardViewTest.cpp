/*
 * Checks the capture card against the real store, fed by the fixture's fake capture service and
 * scheduler. The card's status line, Add button and drag view follow a pending capture from its
 * early result to completion. Its Add and close buttons act on the store. Its header labels show
 * text as plain text, with a fallback title and an ellipsis for long titles, and the card renders
 * at its fixed size. Each test hands the capture to the card through setCapture after the store
 * already holds it as pending.
 */
#include "Views/CaptureCardView.h"

#include "Stores/CaptureStoreFixture.h"
#include "Views/CaptureDragImageView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

class CaptureCardViewTest : public CaptureStoreTest {
protected:
    void SetUp() override
    {
        // Set before makeStore so the store starts with this Editor application, under a pid from
        // otherPid(), as the frontmost one.
        frontApplications.frontmost = application(otherPid(), u"Editor"_s);
        makeStore();
        view = std::make_unique<CaptureCardView>(*store);
    }

    // A capture request whose early result is on the card; `complete` also delivers the completed one.
    CaptureResult startCapture(bool complete)
    {
        CaptureResult capture = shot(u"Editor"_s, png());
        // captureFrontmost leaves the store waiting on the capture service; sendScreenshot
        // delivers the early result, and runUntilIdle runs the queued work so pendingCapture holds
        // it.
        store->captureFrontmost();
        captureService.sendScreenshot(capture);
        scheduler.runUntilIdle();
        // The card is handed the capture and its image decoded from the PNG bytes, with both
        // trailing arguments empty.
        view->setCapture(capture, QImage::fromData(*capture.pngData), {}, {});
        if (complete) {
            // Without this step the capture stays in its reading state, which
            // FollowsTheCaptureInProgress relies on.
            captureService.complete(capture);
            scheduler.runUntilIdle();
        }
        return capture;
    }

    std::unique_ptr<CaptureCardView> view;
};

TEST_F(CaptureCardViewTest, FollowsTheCaptureInProgress)
{
    startCapture(false);
    EXPECT_EQ(view->statusText().text(), u"Reading app context\u2026"_s);
    EXPECT_FALSE(view->addButton().isEnabled());
    EXPECT_FALSE(view->dragView().isDragEnabled());

    QTest::mouseClick(&view->addButton(), Qt::LeftButton);
    EXPECT_TRUE(store->pendingCapture()) << "Add to shelf does nothing while the capture is read";

    // Completing the store's own pending capture is what moves the card to its moving state and
    // enables Add and drag.
    captureService.complete(*store->pendingCapture());
    scheduler.runUntilIdle();
    EXPECT_EQ(view->statusText().text(), u"Moving to shelf\u2026"_s);
    EXPECT_TRUE(view->addButton().isEnabled());
    EXPECT_TRUE(view->dragView().isDragEnabled());
}

TEST_F(CaptureCardViewTest, ButtonsReachTheStore)
{
    const CaptureResult capture = startCapture(true);
    // Add puts the completed capture on the shelf as its only entry, matched by id.
    QTest::mouseClick(&view->addButton(), Qt::LeftButton);
    ASSERT_EQ(store->captures().size(), 1u);
    EXPECT_EQ(store->captures().front().id, capture.id);

    // A second completed capture is dismissed with the close button, so the shelf keeps only the
    // first one.
    startCapture(true);
    QTest::mouseClick(&view->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(store->pendingCapture());
    EXPECT_EQ(store->captures().size(), 1u) << "the dismissed capture is gone";
    EXPECT_EQ(view->closeButton().accessibleName(), u"Dismiss capture preview"_s);
}

TEST_F(CaptureCardViewTest, HeaderTextsArePlainAndTheTitleFallsBack)
{
    CaptureResult capture = shot(u"<b>Editor</b>"_s);
    // With the title cleared, the window line falls back to the generic text.
    capture.windowTitle.clear();
    view->setCapture(capture, QImage(), {}, {});
    EXPECT_EQ(view->windowLine().text(), u"Captured window"_s);
    EXPECT_EQ(view->windowLine().textFormat(), Qt::PlainText);
    const auto labels = view->findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::any_of(labels, [](QLabel* label) { return label->text() == u"<b>Editor</b>"_s; }));
    // Every label either uses PlainText or holds at most one character, so the markup in the app
    // name is never rendered.
    EXPECT_TRUE(std::ranges::all_of(labels, [](QLabel* label) { return label->textFormat() == Qt::PlainText || label->text().size() <= 1; }));
    // The drag view's parent carries an accessible name built from the raw app name, markup
    // included.
    EXPECT_EQ(view->dragView().parentWidget()->accessibleName(),
              u"Preview of <b>Editor</b>. Drag this capture to the notch shelf."_s);
}

TEST_F(CaptureCardViewTest, ALongTitleEndsInAnEllipsisWithinItsLine)
{
    CaptureResult capture = shot(u"Editor"_s);
    capture.windowTitle = u"A very long window title that does not fit on the card's single line.txt"_s;
    view->setCapture(capture, QImage(), {}, {});
    const QLabel& line = view->windowLine();
    // The label already has a width before the card is shown, so the elision below is measured
    // against a real layout.
    ASSERT_GT(line.width(), 100) << "laid out before the first show";
    EXPECT_TRUE(line.text().endsWith(u'\u2026')) << line.text().toStdString();
    // The elided text must fit the label's content width, measured with the label's own font.
    EXPECT_LE(QFontMetricsF(line.font()).horizontalAdvance(line.text()), line.contentsRect().width());
    EXPECT_LE(line.geometry().right(), view->closeButton().geometry().left()) << "clear of the close button";
}

TEST_F(CaptureCardViewTest, RendersAtTheCardSize)
{
    startCapture(true);
    const QImage image = view->grab().toImage();
    // The grab is 268 by 218 in device-independent pixels; the top-left pixel is transparent where
    // the corner is rounded, and (134, 2), half the width across and near the top edge, is opaque.
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(268, 218));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "rounded corners";
    EXPECT_EQ(image.pixelColor(134, 2).alpha(), 255);
}

}  // namespace
