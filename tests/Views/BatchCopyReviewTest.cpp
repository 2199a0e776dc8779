// The batch review on the real store: its states (hint, waiting, ready), the counts and sentences for
// full, compact and cut batches and for screenshots left out, the style picker bound to the store, and
// "Copy selected" copying and closing.
#include "Views/NotchViewFixture.h"

#include "Views/BatchCopyReviewContent.h"
#include "Views/BatchCopyReviewView.h"
#include "Views/ReadOnlyCaptureTextView.h"

#include <QLabel>
#include <QLocale>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

class BatchCopyReviewTest : public NotchViewTest {
protected:
    void SetUp() override
    {
        // Fixes the default locale to US English so that counts and sentences compare exactly.
        // TearDown restores the system default so later tests are unaffected.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        frontApplications.frontmost = application(otherPid(), u"Editor"_s);
        makeStore();
        store->showShelf();
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Builds a text-only capture with no screenshot. The characters argument sets how much
    // accessibility text, all 'w', the batch has to carry, so large values push the compact style
    // past its limit.
    static CaptureResult textShot(const QString& app, qsizetype characters = 40)
    {
        CaptureResult capture;
        capture.appName = app;
        capture.windowTitle = app + u" window"_s;
        capture.accessibilityText = QString(characters, u'w');
        return capture;
    }

    // Puts the shots on the shelf and selects them all; waits for a background preparation.
    void select(const std::vector<CaptureResult>& shots)
    {
        for (const CaptureResult& shot : shots)
            addToShelf(shot);
        store->selectAllShelfShots();
        finishPreparation();
    }

    void finishPreparation()
    {
        // Stops once the store is no longer preparing or the scheduler has no more work to wait
        // for, so a preparation that never ends cannot hang the test.
        while (store->isPreparingBatch() && scheduler.waitForWork())
            scheduler.runUntilIdle();
    }

    void openReview()
    {
        // The dismiss callback only counts calls, which the copy and close tests read.
        view = std::make_unique<BatchCopyReviewView>(*store, environment(), [this] { ++dismissals; });
        view->show();
    }

    // isVisibleTo the view rather than isVisible, so the answer follows what the view itself shows
    // or hides, whether or not the window is on screen.
    bool shows(const QString& name) const { return child(*view, name)->isVisibleTo(view.get()); }
    QString text(const QString& name) const { return child<QLabel>(*view, name)->text(); }

    std::unique_ptr<BatchCopyReviewView> view;
    int dismissals = 0;
};

TEST_F(BatchCopyReviewTest, NothingSelectedShowsTheHintOnly)
{
    openReview();
    // With nothing selected, the content is the hint body; the style picker stays hidden.
    const BatchReviewContent content = batchReview(*store);
    EXPECT_EQ(content.body, BatchReviewContent::Body::hint);
    EXPECT_FALSE(shows(u"notch.review.style"_s));
    EXPECT_TRUE(shows(u"notch.review.hint"_s));
    EXPECT_EQ(text(u"notch.review.hint"_s), u"Select shots on the shelf to review their context."_s);
}

TEST_F(BatchCopyReviewTest, CountsAndSentences)
{
    struct Case {
        const char* name;
        BatchContextStyle style;
        std::vector<CaptureResult> shots;
        QString shotsText, imagesText, disclosure;
        bool accent;
        QString omitted;
    };
    // withImage has a decodable PNG. brokenImage carries bytes that are not a PNG, which the third
    // case expects to be left out while its text is kept.
    CaptureResult withImage = textShot(u"Mail"_s), brokenImage = textShot(u"Broken"_s);
    withImage.pngData = png();
    brokenImage.pngData = QByteArray("not a png");
    const std::vector<Case> cases = {
        {"one shot with a screenshot", BatchContextStyle::compact, {withImage}, u"1 shot"_s, u"1 image"_s,
         u"Compact keeps useful context together, with a limit for long sections. Shots are numbered in shelf order."_s,
         false, QString()},
        {"full style", BatchContextStyle::full, {textShot(u"A"_s), textShot(u"B"_s)}, u"2 shots"_s, u"0 images"_s,
         u"Full context includes each shot\u2019s text, notes, and accessibility tree in shelf order."_s, false, QString()},
        {"a screenshot that cannot go along", BatchContextStyle::compact, {brokenImage, textShot(u"C"_s)}, u"2 shots"_s,
         u"0 images"_s,
         u"Compact keeps useful context together, with a limit for long sections. Shots are numbered in shelf order."_s,
         false, u"Screenshots unavailable for shots 2. Their text is included."_s},
    };
    // Each case starts from a fresh store so that no selection or style carries over. The view is
    // dropped first because it was built on the previous store.
    for (const Case& c : cases) {
        view.reset();
        makeStore();
        store->showShelf();
        store->setBatchContextStyle(c.style);
        select(c.shots);
        openReview();
        const BatchReviewContent content = batchReview(*store);
        ASSERT_EQ(content.body, BatchReviewContent::Body::batch) << c.name;
        EXPECT_EQ(content.shots, c.shotsText) << c.name;
        EXPECT_EQ(content.images, c.imagesText) << c.name;
        EXPECT_EQ(content.disclosure, c.disclosure) << c.name;
        EXPECT_EQ(content.disclosureIsAccent, c.accent) << c.name;
        EXPECT_EQ(content.omittedScreenshots, c.omitted) << c.name;
        EXPECT_EQ(shows(u"notch.review.omitted"_s), !c.omitted.isEmpty()) << c.name;
        // The name counts the selected shots, so two shots give "Copy 2 selected shots with
        // reviewed context".
        EXPECT_EQ(content.copyAccessibleName,
                  u"Copy "_s + QString::number(c.shots.size()) + u" selected shots with reviewed context"_s);
        // The text pane shows exactly the store's batch text, whatever the style.
        EXPECT_EQ(child<ReadOnlyCaptureTextView>(*view, u"notch.review.text"_s)->text(), store->selectedBatch()->contextText());
        EXPECT_EQ(child<ReadOnlyCaptureTextView>(*view, u"notch.review.text"_s)->accessibleName(), u"Selected shot context"_s);
    }
}

TEST_F(BatchCopyReviewTest, ShortenedCompactTextSaysHowMuchWasCut)
{
    // Two 20,000-character texts exceed the compact limit, so the batch comes back shortened.
    select({textShot(u"Long"_s, 20'000), textShot(u"Longer"_s, 20'000)});
    const CaptureBatch& batch = *store->selectedBatch();
    ASSERT_TRUE(batch.isShortened());
    const BatchReviewContent content = batchReview(*store);
    EXPECT_TRUE(content.disclosureIsAccent);
    // Both counts are formatted by the default locale, en_US here, which is why they carry
    // thousands commas.
    EXPECT_EQ(content.disclosure, u"Compact: "_s + QLocale().toString(qint64(batch.characterCount()))
                                      + u" characters (full: "_s + QLocale().toString(qint64(batch.originalCharacterCount()))
                                      + u"). Omitted, shortened, or repeated content is marked below."_s);
    EXPECT_TRUE(content.disclosure.contains(u','))  << "counts are grouped";
    EXPECT_EQ(content.characters, QLocale().toString(qint64(batch.characterCount())) + u" characters"_s);
}

TEST_F(BatchCopyReviewTest, StyleSwitchWaitsForTheNewBatch)
{
    // Shots with screenshots make the full-style preparation run in the background, so the waiting
    // state can be seen before finishPreparation.
    select({shot(u"Mail"_s, png()), shot(u"Notes"_s, png())});
    openReview();
    EXPECT_TRUE(shows(u"notch.review.copy"_s));

    click(child<QAbstractButton>(*view, u"notch.review.style.full"_s));
    EXPECT_EQ(store->batchContextStyle(), BatchContextStyle::full);
    ASSERT_TRUE(store->isPreparingBatch()) << "screenshots make the batch heavy";
    EXPECT_TRUE(shows(u"notch.review.waiting"_s));
    // The waiting placeholder keeps at least the view's declared minimum height rather than
    // collapsing.
    EXPECT_GE(child(*view, u"notch.review.waiting"_s)->height(), BatchCopyReviewView::waitingMinimumHeight);
    EXPECT_TRUE(shows(u"notch.review.style"_s)) << "the picker stays";
    EXPECT_FALSE(shows(u"notch.review.copy"_s));

    // Once preparation ends, the copy button comes back and the disclosure switches to the
    // full-style sentence.
    finishPreparation();
    EXPECT_TRUE(shows(u"notch.review.copy"_s));
    EXPECT_EQ(batchReview(*store).disclosure,
              u"Full context includes each shot\u2019s text, notes, and accessibility tree in shelf order."_s);
}

TEST_F(BatchCopyReviewTest, CopySelectedCopiesAndClosesOrStaysOpenWhenRefused)
{
    select({textShot(u"A"_s), textShot(u"B"_s)});
    openReview();
    // The fake clipboard refuses the first write and accepts the second, so one click must leave
    // the review open and the next must close it.
    clipboard.acceptsWrites = false;
    click(child<QAbstractButton>(*view, u"notch.review.copy"_s));
    EXPECT_EQ(dismissals, 0) << "a refused copy leaves the review open";

    clipboard.acceptsWrites = true;
    click(child<QAbstractButton>(*view, u"notch.review.copy"_s));
    EXPECT_EQ(dismissals, 1);
    ASSERT_EQ(clipboard.items.size(), 1u);
    // Exactly one item, holding the batch's context as plain text; the refused write added
    // nothing.
    EXPECT_EQ(clipboard.items[0].string(PasteboardType::plainText), store->selectedBatch()->contextText());
}

TEST_F(BatchCopyReviewTest, CloseButtonDismisses)
{
    openReview();
    click(child<QAbstractButton>(*view, u"notch.review.close"_s));
    EXPECT_EQ(dismissals, 1);
}

}  // namespace
