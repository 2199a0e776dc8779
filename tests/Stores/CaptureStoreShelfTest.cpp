// Operations on the shelf's shots: selection, the batch prepared for it, every copy with its messages,
// assisted paste and the collapse after it, the detail page and the export to a folder.
#include "CaptureStoreFixture.h"

#include "Services/AssistedPasteResult.h"
#include "Services/CaptureClipboardService.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// Fixture for shelf operations: each store it builds starts with another application frontmost,
// and it logs every change in the export presentation so tests can compare the exact order of
// "export shown" and "export hidden".
class CaptureStoreShelfTest : public CaptureStoreTest {
protected:
    // Google Test runs this before each test; the looped tests also call it by hand after
    // store.reset(), so every case gets a new store with the same front application and export
    // hook.
    void SetUp() override
    {
        // Set before makeStore runs, so the new store finds this application already at the front.
        frontApplications.frontmost = application(otherPid(), u"Editor"_s);
        makeStore();
        // Each presentation change adds one line to log. The export test expects exactly "export
        // shown" while the folder dialog is open and "export hidden" once it is answered.
        store->onExportPresentationChange = [this](bool shown) {
            log << (shown ? u"export shown"_s : u"export hidden"_s);
        };
    }

    // A shot with text only: its batch is built at once.
    static CaptureResult textShot(const QString& app, QString text = {})
    {
        // Only the identity and text fields are filled: no pngData and no axTree. Tests tell shots
        // apart by capture.id, which this helper never assigns.
        CaptureResult capture;
        capture.appName = app;
        capture.bundleIdentifier = u"org.example.app"_s;
        capture.windowTitle = app + u" window"_s;
        // An empty argument falls back to "Text of " plus the app name, so every textShot has
        // non-empty accessibility text. A given text is moved in, not copied.
        capture.accessibilityText = text.isEmpty() ? u"Text of "_s + app : std::move(text);
        return capture;
    }

    // Puts the shots on the shelf; the first given ends up newest.
    void fillShelf(const std::vector<CaptureResult>& shots)
    {
        // Walks the list backwards so the last shot is added first. For {a, b, c}, c is added,
        // then b, then a, which leaves the shelf in the order A, B, C.
        for (auto shot = shots.rbegin(); shot != shots.rend(); ++shot)
            addToShelf(*shot);
    }

    // Replaces the registration hook with one that always succeeds, so the store accepts the new
    // shortcut. The result of fromModifierFlags is dereferenced without a check, so only
    // combinations it accepts may be passed.
    void setCaptureShortcut(quint16 keyCode, Qt::KeyboardModifiers modifiers)
    {
        store->onRegisterShortcut = [](const CaptureShortcut&) { return RegistrationResult::success(); };
        store->setCaptureShortcut(*CaptureShortcut::fromModifierFlags(keyCode, modifiers));
    }

    // What the last copy put on the clipboard: its one item.
    const PasteboardItem& clipboardItem() const { return clipboard.items.at(0); }
};

// The second argument of handleShelfClick starts or toggles selection, the third extends from the
// anchor. A plain click opens the detail page outside selection mode and toggles a shot inside it.
TEST_F(CaptureStoreShelfTest, ClicksSelectToggleAndExtendInShelfOrder)
{
    const CaptureResult a = textShot(u"A"_s), b = textShot(u"B"_s), c = textShot(u"C"_s);
    fillShelf({a, b, c});  // shelf order: A, B, C

    // An id that is not on the shelf, even with both flags set, leaves the page and the selection
    // as they were.
    store->handleShelfClick(QUuid::createUuid(), true, true);
    EXPECT_FALSE(store->isSelectingShots()) << "an id not on the shelf changes nothing";
    EXPECT_EQ(store->page(), NotchPage::shelf);

    store->handleShelfClick(b.id);
    EXPECT_EQ(store->page(), NotchPage::detail) << "a plain click opens the detail page";
    EXPECT_EQ(store->selectedID(), b.id);
    EXPECT_FALSE(store->isSelectingShots());

    // Enters selection mode with A alone, and A becomes the anchor for a later Shift click.
    store->handleShelfClick(a.id, true);
    EXPECT_TRUE(store->isSelectingShots());
    EXPECT_EQ(store->selectedShotIDs(), QSet<QUuid>{a.id});
    // Extends from anchor A to C in shelf order, which takes in B as well: 3 shots.
    store->handleShelfClick(c.id, false, true);
    EXPECT_EQ(store->selectedShotCount(), 3) << "Shift extends from the anchor over the range";
    store->handleShelfClick(b.id);
    EXPECT_EQ(store->selectedShotIDs(), (QSet<QUuid>{a.id, c.id})) << "in selection mode a click toggles";
    EXPECT_EQ(store->page(), NotchPage::detail);

    // The batch lists the captures in shelf order (A, then C), whatever order they were selected
    // in.
    ASSERT_TRUE(store->selectedBatch()) << "text-only shots are batched at once";
    EXPECT_FALSE(store->isPreparingBatch());
    ASSERT_EQ(store->selectedBatch()->captures().size(), 2u);
    EXPECT_EQ(store->selectedBatch()->captures()[0].id, a.id);
    EXPECT_EQ(store->selectedBatch()->captures()[1].id, c.id);

    // Changing the style applies to the batch that already exists; the selection is not rebuilt.
    store->setBatchContextStyle(BatchContextStyle::full);
    EXPECT_EQ(store->selectedBatch()->contextStyle(), BatchContextStyle::full);

    // Ending selection mode clears the ids and drops the batch together.
    store->endShelfSelection();
    EXPECT_FALSE(store->isSelectingShots());
    EXPECT_TRUE(store->selectedShotIDs().isEmpty());
    EXPECT_FALSE(store->selectedBatch());

    // After a select-all, removing every shot one at a time empties the shelf. That also leaves
    // selection mode, with no batch left and nothing being prepared.
    store->selectAllShelfShots();
    EXPECT_EQ(store->selectedShelfCaptures().size(), 3u);
    store->removeCapture(a.id);
    store->removeCapture(b.id);
    store->removeCapture(c.id);
    EXPECT_FALSE(store->isSelectingShots()) << "an empty shelf ends selection mode";
    EXPECT_FALSE(store->selectedBatch());
    EXPECT_FALSE(store->isPreparingBatch());
}

// Each case says whether selecting all of its shots must go to the background (heavy) or be
// batched at once. Text is measured in UTF-8 bytes, per shot, with a shot's three texts added
// together. Any tree or any screenshot bytes make a shot heavy.
TEST_F(CaptureStoreShelfTest, BatchesOfScreenshotsTreesOrLongTextArePreparedInTheBackground)
{
    const QString e = u"\u00e9"_s;  // two bytes in UTF-8
    struct Case {
        const char* name;
        std::vector<CaptureResult> shots;
        bool heavy;
    };
    CaptureResult withTree = textShot(u"Tree"_s);
    withTree.axTree = shot(u"Tree"_s).axTree;
    CaptureResult withEmptyPng = textShot(u"Png"_s);
    withEmptyPng.pngData = QByteArray();
    // Gives 64,000 + 32,000 + 32,001 = 128,001 bytes in one shot, one byte over the 128,000 that
    // the first case shows still counts as light.
    CaptureResult split = textShot(u"Split"_s, QString(64'000, u'a'));
    split.ocrText = QString(32'000, u'b');
    split.importedText = QString(32'000, u'c') + u"d"_s;
    // With é taking two bytes, 64,000 of them make 128,000 bytes, which is light; one more ASCII
    // letter makes 128,001, which is heavy. The per-shot case has 220,000 bytes in all, but each
    // shot stays below the threshold, so it is light.
    const std::vector<Case> cases{
        {"128,000 bytes of text", {textShot(u"A"_s, e.repeated(64'000))}, false},
        {"128,001 bytes of text", {textShot(u"A"_s, e.repeated(64'000) + u"a"_s)}, true},
        {"the threshold is per shot",
         {textShot(u"A"_s, QString(100'000, u'a')), textShot(u"B"_s, QString(120'000, u'b'))},
         false},
        {"the three texts of one shot add up", {split}, true},
        {"a tree", {withTree}, true},
        {"screenshot bytes of any size", {withEmptyPng}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the history between cases gives each one an empty shelf, so the batch size
        // matches that case's shots only.
        store->clearHistory();
        fillShelf(c.shots);
        store->selectAllShelfShots();
        // A heavy selection is still preparing and has no batch yet; a light one has its batch
        // already. In both cases waitForBatch ends with a batch holding every shot.
        EXPECT_EQ(store->isPreparingBatch(), c.heavy);
        EXPECT_EQ(store->selectedBatch().has_value(), !c.heavy);
        waitForBatch();
        ASSERT_TRUE(store->selectedBatch());
        EXPECT_EQ(store->selectedBatch()->captures().size(), c.shots.size());
    }
}

// Shots with screenshots are heavy, so each click starts its own background preparation. The
// connection records the size of each batch the store assigns. A single recorded size of 3 shows
// that the preparations for one and two shots were dropped.
TEST_F(CaptureStoreShelfTest, OnlyTheBatchOfTheLatestSelectionIsEverAssigned)
{
    const CaptureResult a = shot(u"A"_s, png()), b = shot(u"B"_s, png()), c = shot(u"C"_s, png());
    fillShelf({a, b, c});
    store->setBatchContextStyle(BatchContextStyle::full);
    std::vector<std::size_t> assigned;
    QObject::connect(store.get(), &CaptureStore::selectedBatchChanged, store.get(), [&] {
        if (store->selectedBatch())
            assigned.push_back(store->selectedBatch()->captures().size());
    });

    // The first selection starts preparing, and a copy attempted during that time is refused
    // without touching the clipboard.
    store->handleShelfClick(a.id, true);
    EXPECT_FALSE(store->copyShelfSelection()) << "refused while preparing";
    EXPECT_TRUE(clipboard.written.empty());
    store->handleShelfClick(b.id, true);
    store->handleShelfClick(c.id, true);
    EXPECT_TRUE(store->isPreparingBatch());
    waitForBatch();
    // Let any superseded preparation still on its way arrive.
    scheduler.waitForWork(std::chrono::milliseconds(200));
    // Runs whatever late results the wait let through, before the recorded sizes are checked.
    scheduler.runUntilIdle();
    EXPECT_EQ(assigned, std::vector<std::size_t>{3});
    EXPECT_FALSE(store->isPreparingBatch());

    // Once preparation ends, the copy writes exactly the batch's own item, and the message counts
    // its three shots.
    EXPECT_TRUE(store->copyShelfSelection());
    EXPECT_EQ(clipboard.items, std::vector{CaptureClipboardService::makeItem(*store->selectedBatch())});
    EXPECT_EQ(store->statusMessage(), u"3 shots copied."_s);
}

// Newer is passed first, so it ends up frontmost on the shelf. An unknown id copies nothing.
// Outside selection mode, copying Older writes only Older's item.
TEST_F(CaptureStoreShelfTest, CopyingOneShotPutsExactlyItsRichItemOnTheClipboard)
{
    const CaptureResult older = shot(u"Older"_s, png()), newer = shot(u"Newer"_s, png());
    fillShelf({newer, older});
    store->setBatchContextStyle(BatchContextStyle::full);
    EXPECT_FALSE(store->copyShelfShot(QUuid::createUuid()));
    EXPECT_TRUE(clipboard.written.empty());

    EXPECT_TRUE(store->copyShelfShot(older.id));
    // A shot with a screenshot has its item made on a worker, so the copy finishes only after
    // waitForCopy.
    waitForCopy();
    EXPECT_EQ(clipboard.items, std::vector{CaptureClipboardService::makeItem(older)});
    // The clipboard is cleared once, before the single rich item is written.
    EXPECT_EQ(clipboard.clearCount, 1);
    EXPECT_EQ(store->statusMessage(), u"Older shot copied."_s);
    EXPECT_EQ(copySound->playCount, 1);
    EXPECT_EQ(assistedPaste.calls, QStringList{u"cancel"_s}) << "nothing armed while image-then-text is off";

    // In selection mode the whole selection goes, whichever shot is hovered.
    store->handleShelfClick(newer.id, true);
    // Selection holds only Newer, so copying the hovered Older shot copies a one-shot batch
    // instead.
    waitForBatch();
    EXPECT_TRUE(store->copyShelfShot(older.id));
    EXPECT_EQ(clipboard.items, std::vector{CaptureClipboardService::makeItem(*store->selectedBatch())});
    EXPECT_EQ(store->statusMessage(), u"1 shot copied."_s);
}

// With image-then-text on, a copy whose item is not ready yet reports nothing until a worker
// delivers the item. It then writes, sounds, arms assisted paste with that shot and collapses; the
// item is kept for later copies.
TEST_F(CaptureStoreShelfTest, ACopyWaitingForItsItemCompletesOnceWhenItArrives)
{
    const CaptureResult capture = shot(u"Editor"_s, png());
    addToShelf(capture);
    store->setPasteImageThenText(true);
    // Clears earlier writes and the status so that only this copy's effects are counted.
    clipboard.written.clear();
    store->setStatusMessage(std::nullopt);

    // Returns true even though nothing has been written yet: the copy is accepted and is waiting.
    EXPECT_TRUE(store->copyCapture(capture.id));
    EXPECT_TRUE(store->isCopyWaiting());
    EXPECT_TRUE(clipboard.written.empty()) << "the item is made on a worker";
    EXPECT_FALSE(store->statusMessage());
    EXPECT_EQ(copySound->playCount, 0);
    EXPECT_EQ(assistedPaste.calls, QStringList{u"cancel"_s}) << "a new copy ends assisted paste at once";

    waitForCopy();
    scheduler.runUntilIdle();
    EXPECT_EQ(clipboard.written.size(), 1u);
    EXPECT_EQ(clipboard.items, std::vector{CaptureClipboardService::makeItem(capture)});
    EXPECT_EQ(store->statusMessage(), u"Shot copied. Your next Ctrl+V pastes the image, then its text."_s);
    EXPECT_EQ(copySound->playCount, 1);
    EXPECT_EQ(assistedPaste.calls,
              (QStringList{u"cancel"_s, u"arm capture "_s + capture.id.toString(QUuid::WithoutBraces)}));
    ASSERT_EQ(assistedPaste.screenshots.size(), 1u);
    ASSERT_TRUE(assistedPaste.screenshots[0]);
    EXPECT_EQ(assistedPaste.screenshots[0]->pixelSize, QSize(40, 30)) << "the copy's own decode, handed over";
    // 180 ms after the delivered copy, the panel collapses.
    scheduler.advance(180ms);
    EXPECT_FALSE(store->isExpanded()) << "collapses after the copy";

    // Made once: the next copy of the shot is written at once.
    EXPECT_TRUE(store->copyCapture(capture.id));
    EXPECT_FALSE(store->isCopyWaiting());
    EXPECT_EQ(clipboard.written.size(), 2u);
}

// Copies First (which waits for its item), then at once copies something from the selected shot,
// Other. Only the second copy may reach the clipboard, with one write, one sound and its own
// message, even when First's item arrives later.
TEST_F(CaptureStoreShelfTest, TheLaterOfTwoQuickCopiesEndsOnTheClipboard)
{
    struct Case {
        const char* name;
        std::function<void(CaptureStore&)> second;  // of the selected shot, "Other"
        bool secondWaits;
        QStringList types;
        QString message;
    };
    const std::vector<Case> cases{
        {"another shot", [](CaptureStore& s) { s.copyContext(); }, true,
         {PasteboardType::rtf, PasteboardType::html, PasteboardType::png, PasteboardType::tiff,
          PasteboardType::plainText},
         u"Other shot copied."_s},
        {"a text", [](CaptureStore& s) { s.copyText(); }, false, {PasteboardType::plainText},
         u"Text copied with its source labels."_s},
        {"a screenshot", [](CaptureStore& s) { s.copyImage(); }, true, {PasteboardType::png, PasteboardType::tiff},
         u"Screenshot copied."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroys the old store before SetUp makes a new one, so no waiting copy carries over
        // into the next case.
        store.reset();
        SetUp();
        const CaptureResult first = shot(u"First"_s, png(40, 30));
        const CaptureResult other = shot(u"Other"_s, png(20, 10));
        // Other is passed first and so ends up frontmost; the assertion below confirms it is the
        // selected shot that the second copy acts on.
        fillShelf({other, first});
        ASSERT_EQ(store->selectedCapture()->id, other.id);
        clipboard.written.clear();
        // Baseline taken after setup, so only the sound of the copy that wins is counted.
        const int sounds = copySound->playCount;

        EXPECT_TRUE(store->copyCapture(first.id));
        c.second(*store);
        // The text copy is written at once and needs no worker; the rich item and the screenshot
        // copy each wait for one.
        EXPECT_EQ(store->isCopyWaiting(), c.secondWaits);
        if (c.secondWaits) {
            waitForCopy();
        } else {
            // The first shot's item still arrives; it writes nothing. Nothing has run what is due since the
            // copies, so its arrival is still pending here however quickly the worker made it.
            ASSERT_TRUE(scheduler.waitForDueWork());
            scheduler.runUntilIdle();
        }
        EXPECT_EQ(clipboard.written.size(), 1u);
        EXPECT_EQ(clipboardItem().types(), c.types);
        EXPECT_EQ(store->statusMessage(), c.message);
        EXPECT_EQ(copySound->playCount, sounds + 1);
        // Only the cases that carry PNG data are compared. Matching Other's bytes shows that
        // First's item never replaced the later copy.
        if (clipboardItem().data(PasteboardType::png)) {
            EXPECT_EQ(clipboardItem().data(PasteboardType::png), other.pngData);
        }
    }
}

// A waiting copy is dropped as soon as its shot leaves the shelf. The worker's late item then
// writes nothing and plays no sound, and the status keeps the message from the removal or
// clearing.
TEST_F(CaptureStoreShelfTest, ACopyOfAShotThatLeavesWhileWaitingIsDropped)
{
    struct Case {
        const char* name;
        std::function<void(CaptureStore&, const QUuid& id)> leave;
        QString message;
    };
    const std::vector<Case> cases{
        {"removed", [](CaptureStore& s, const QUuid& id) { s.removeCapture(id); }, u"Removed Editor shot."_s},
        {"history cleared", [](CaptureStore& s, const QUuid&) { s.clearHistory(); }, u"Session captures cleared."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        SetUp();
        const CaptureResult capture = shot(u"Editor"_s, png());
        addToShelf(capture);
        clipboard.written.clear();
        const int sounds = copySound->playCount;

        // The copy starts waiting, then the shot leaves before its item arrives.
        EXPECT_TRUE(store->copyCapture(capture.id));
        c.leave(*store, capture.id);
        EXPECT_FALSE(store->isCopyWaiting());
        // Waits for the worker's result so that it is known to have been handled, not merely still
        // pending.
        ASSERT_TRUE(scheduler.waitForDueWork()) << "the worker still finishes";
        scheduler.runUntilIdle();
        EXPECT_TRUE(clipboard.written.empty());
        EXPECT_EQ(store->statusMessage(), c.message);
        EXPECT_EQ(copySound->playCount, sounds);
    }
}

TEST_F(CaptureStoreShelfTest, AScreenshotThatDoesNotDecodeIsCopiedAsText)
{
    // Bytes that do not decode as an image, so the copy can offer no picture.
    const CaptureResult capture = shot(u"Editor"_s, QByteArray("\x89PNG\r\n\x1a\n but nothing more"));
    addToShelf(capture);
    store->setPasteImageThenText(true);
    assistedPaste.armSucceeds = false;  // as the service refuses without a picture

    // The copy falls back to HTML and plain text made from the shot's context text. The assisted
    // paste service is still called, with an empty screenshot, and refuses, so the message is the
    // plain one.
    EXPECT_TRUE(store->copyCapture(capture.id));
    waitForCopy();
    EXPECT_EQ(clipboardItem().types(), (QStringList{PasteboardType::html, PasteboardType::plainText}));
    EXPECT_EQ(clipboardItem().string(PasteboardType::plainText), capture.contextText());
    EXPECT_EQ(store->statusMessage(), u"Editor shot copied."_s);
    ASSERT_EQ(assistedPaste.screenshots.size(), 1u);
    EXPECT_FALSE(assistedPaste.screenshots[0]) << "nothing decoded to paste as an image";
}

// Four shots of 7,000 characters each, with different letters; shots 2 and 4 get half a PNG, which
// does not decode. The message counts all four, notes the compact context, and names the broken
// shots by their place on the shelf.
TEST_F(CaptureStoreShelfTest, TheBatchMessageCountsTheShotsAndNotesWhatWasLeftOut)
{
    const QByteArray good = png();
    const QByteArray broken = good.left(good.size() / 2);
    std::vector<CaptureResult> shots;
    for (int i = 1; i <= 4; ++i)
        shots.push_back(textShot(u"App %1"_s.arg(i), QString(7'000, QChar(u'a' + i))));
    shots[0].pngData = good;
    shots[1].pngData = broken;
    shots[2].pngData = good;
    shots[3].pngData = broken;
    // The given order is kept, so shots[1] and shots[3] are shots 2 and 4 in the message.
    fillShelf(shots);
    store->selectAllShelfShots();
    waitForBatch();
    // This guards the premise: the compact-context note below applies only to a shortened batch.
    ASSERT_TRUE(store->selectedBatch()->isShortened());

    ASSERT_TRUE(store->copyShelfSelection());
    EXPECT_EQ(store->statusMessage(),
              u"4 shots copied. Compact context; full text remains in your shots. Screenshots unavailable for shots 2, "
              u"4; their text is included."_s);
    EXPECT_EQ(clipboard.items, std::vector{CaptureClipboardService::makeItem(*store->selectedBatch())});
    EXPECT_EQ(copySound->playCount, 1);
}

// Arming happens only when image-then-text is on, the shot has a screenshot and the capture
// shortcut is not plain Ctrl+V. Ctrl+Shift+V does not block it. When the service refuses, the
// message is the plain one, but the copy still stands with its sound.
TEST_F(CaptureStoreShelfTest, AssistedPasteIsArmedForOneShotOnlyWhenAllowed)
{
    struct Case {
        const char* name;
        bool imageThenText;
        bool screenshot;
        std::optional<Qt::KeyboardModifiers> shortcutV;  // capture shortcut on the V key
        bool armSucceeds;
        bool armCalled;
        QString message;
    };
    const std::vector<Case> cases{
        {"image-then-text off", false, true, {}, true, false, u"Editor shot copied."_s},
        {"no screenshot", true, false, {}, true, false, u"Editor shot copied."_s},
        {"capture shortcut Ctrl+V", true, true, Qt::ControlModifier, true, false,
         u"Shot copied. Choose a capture shortcut other than Ctrl+V to use Paste image, then text."_s},
        {"capture shortcut Ctrl+Shift+V", true, true, Qt::ControlModifier | Qt::ShiftModifier, true, true,
         u"Shot copied. Your next Ctrl+V pastes the image, then its text."_s},
        {"armed", true, true, {}, true, true, u"Shot copied. Your next Ctrl+V pastes the image, then its text."_s},
        {"the service refuses", true, true, {}, false, true, u"Editor shot copied."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        SetUp();
        // A nullopt screenshot makes a shot with no PNG data at all.
        const CaptureResult capture = shot(u"Editor"_s, c.screenshot ? std::optional(png()) : std::nullopt);
        addToShelf(capture);
        store->setPasteImageThenText(c.imageThenText);
        if (c.shortcutV)
            setCaptureShortcut(9, *c.shortcutV);
        assistedPaste.armSucceeds = c.armSucceeds;
        // Cleared so the check below sees only this copy's calls; "cancel" may also appear there.
        assistedPaste.calls.clear();
        const int sounds = copySound->playCount;

        // The arm call is looked up by its text, "arm capture " followed by the id without braces.
        EXPECT_TRUE(store->copyCapture(capture.id));
        waitForCopy();
        EXPECT_EQ(assistedPaste.calls.contains(u"arm capture "_s + capture.id.toString(QUuid::WithoutBraces)),
                  c.armCalled);
        EXPECT_EQ(store->statusMessage(), c.message);
        EXPECT_EQ(copySound->playCount, sounds + 1) << "the copy itself stands";
    }
}

// A batch arms assisted paste only when its screenshots can be used and the capture shortcut is
// not Ctrl+V. A capture shortcut on Ctrl+V gets its own message. Screenshots that cannot be used
// are listed in the message by shelf position instead.
TEST_F(CaptureStoreShelfTest, AssistedPasteIsArmedForABatchOnlyWithUsableScreenshots)
{
    const QByteArray good = png();
    struct Case {
        const char* name;
        QByteArray screenshot;
        bool shortcutIsPaste;
        bool armed;
        QString message;
    };
    const std::vector<Case> cases{
        {"armed", good, false, true,
         u"2 shots copied. Your next Ctrl+V pastes the screenshots in order, then their context. Wait for pasting to "
         u"finish."_s},
        {"capture shortcut Ctrl+V", good, true, false,
         u"2 shots copied. Choose a capture shortcut other than Ctrl+V to use paste assistance."_s},
        {"no usable screenshot", good.left(20), false, false,
         u"2 shots copied. Screenshots unavailable for shots 1, 2; their text is included."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        SetUp();
        // good.left(20) keeps only the first 20 bytes, which the case expects to be unusable for
        // both shots.
        fillShelf({shot(u"A"_s, c.screenshot), shot(u"B"_s, c.screenshot)});
        store->setBatchContextStyle(BatchContextStyle::full);  // no note about a shortened context
        store->setPasteImageThenText(true);
        if (c.shortcutIsPaste)
            setCaptureShortcut(9, Qt::ControlModifier);
        store->selectAllShelfShots();
        waitForBatch();
        assistedPaste.calls.clear();
        ASSERT_TRUE(store->copyShelfSelection());
        // Calls are cleared after preparation, so only calls made by this copy are checked.
        EXPECT_EQ(assistedPaste.calls.contains(u"arm batch"_s), c.armed);
        EXPECT_EQ(store->statusMessage(), c.message);
    }
}

// The collapse is due 180 ms after a copy: at 179 ms the panel is still open, and it closes after
// 1 more ms.
TEST_F(CaptureStoreShelfTest, ACopyCollapsesThePanel180msLaterWhenNothingIsUnderWay)
{
    addToShelf(shot(u"Editor"_s));
    const QUuid id = store->captures().front().id;
    ASSERT_TRUE(store->isExpanded());
    start = scheduler.now();
    store->copyCapture(id);
    scheduler.advance(179ms);
    EXPECT_TRUE(store->isExpanded());
    scheduler.advance(1ms);
    EXPECT_FALSE(store->isExpanded());

    // A second copy within the delay starts it again.
    store->showShelf();
    store->copyCapture(id);
    scheduler.advance(100ms);
    store->copyCapture(id);
    // This is 179 ms after the second copy and 279 ms after the first: the timer of the first copy
    // did not fire at 180 ms.
    scheduler.advance(179ms);
    EXPECT_TRUE(store->isExpanded());
    scheduler.advance(1ms);
    EXPECT_FALSE(store->isExpanded());

    // From the detail page too.
    store->showCaptureDetail(id);
    // A text copy from the detail page starts the same 180 ms collapse.
    store->copyText();
    scheduler.advance(180ms);
    EXPECT_FALSE(store->isExpanded());
}

// A display without XTest: every copy finds out that assisted paste cannot work, and the collapse after the
// copy follows a moment later. What the display lacks waits for the panel: said once it opens, with its whole
// lifetime, until it has had it; a new copy says it again, or leaves nothing for it to be about.
TEST_F(CaptureStoreShelfTest, WhatTheDisplayLacksIsSaidWhenThePanelOpensAfterTheCopyCollapsedIt)
{
    // The service refuses with a display-level result: the notice is shown at once, held while the
    // panel is closed, and given a fresh createdAt when the panel opens. Afterwards, a later
    // notice, a plain text copy, or turning the feature off each decide whether it is shown again.
    const CaptureResult capture = shot(u"Editor"_s, png());
    addToShelf(capture);
    store->setPasteImageThenText(true);
    assistedPaste.armSucceeds = false;
    const QString lacks = u"Paste assistance is unavailable. The X server does not offer XTest, which pasting "
                          u"needs. The rich shot is still on the clipboard."_s;
    // The refusal comes after the copy has returned, as the service reports it.
    const auto copy = [&] {
        EXPECT_TRUE(store->copyCapture(capture.id));
        waitForCopy();
        scheduler.post([&] { assistedPaste.deliver(AssistedPasteResult::unavailableOnThisDisplay(lacks)); });
        scheduler.runUntilIdle();
    };
    // The notice counts as said only while the panel is open, it carries exactly this message, and
    // it has not expired by the scheduler's wall clock.
    const auto saysIt = [&] {
        return store->isExpanded() && store->statusNotice() && store->statusNotice()->message() == lacks
            && !store->statusNotice()->isExpired(scheduler.wallNow());
    };
    // Runs the queued work after opening, so any held notice is already shown when checked.
    const auto open = [&] {
        store->showShelf();
        scheduler.runUntilIdle();
    };

    copy();
    EXPECT_TRUE(saysIt());
    scheduler.advance(180ms);
    ASSERT_FALSE(store->isExpanded()) << "collapses after the copy";
    // 30 seconds pass while collapsed, which shows the held notice does not expire while it waits
    // for the panel.
    scheduler.advance(30s);
    open();
    ASSERT_TRUE(saysIt());
    EXPECT_EQ(store->statusNotice()->createdAt(), scheduler.wallNow()) << "with its whole lifetime";
    // 7,900 ms after opening it still shows; 100 ms later, at 8,000 ms, it has expired.
    scheduler.advance(7900ms);
    EXPECT_TRUE(saysIt());
    scheduler.advance(100ms);
    EXPECT_FALSE(saysIt());
    // Told: opening again says nothing more.
    store->collapse();
    open();
    EXPECT_FALSE(saysIt());

    // Opened by a capture, it follows the capture's own notice.
    copy();
    scheduler.advance(180ms);
    ASSERT_FALSE(store->isExpanded());
    // A capture's message is current when the panel opens, so that notice shows first. The held
    // one follows once that notice's own lifetime, taken from its kind, has passed.
    store->setStatusMessage(u"Captured Editor."_s);
    open();
    EXPECT_FALSE(saysIt());
    scheduler.advance(std::chrono::seconds(StatusNotice::lifetimeSeconds(store->statusNotice()->kind())));
    EXPECT_TRUE(saysIt());

    // A copy of the text leaves no rich shot on the clipboard: nothing more is said of the earlier one.
    store->collapse();
    store->showCaptureDetail(capture.id);
    scheduler.runUntilIdle();
    // A text copy replaces the rich item on the clipboard, so the held notice is dropped even
    // though the panel opens afterwards.
    store->copyText();
    EXPECT_EQ(store->statusMessage(), u"Text copied with its source labels."_s);
    scheduler.advance(180ms);
    ASSERT_FALSE(store->isExpanded());
    open();
    scheduler.advance(10s);
    EXPECT_FALSE(saysIt());

    // Nor once paste assistance is turned off.
    copy();
    scheduler.advance(180ms);
    // Turning paste assistance off while the notice is held drops it too.
    store->setPasteImageThenText(false);
    scheduler.advance(10s);
    open();
    EXPECT_FALSE(saysIt());

    // A notice of what the user has not allowed is the copy's own: it is not held for the panel.
    store->setPasteImageThenText(true);
    EXPECT_TRUE(store->copyCapture(capture.id));
    const QString enable = u"Enable Accessibility to paste the image and text together."_s;
    // Delivered directly, at the time of the copy. This kind of refusal is shown then and not
    // re-created when the panel opens, so createdAt stays earlier than the open.
    assistedPaste.deliver(AssistedPasteResult::unavailable(enable));
    scheduler.advance(180ms);
    open();
    EXPECT_EQ(store->statusMessage(), enable);
    EXPECT_NE(store->statusNotice()->createdAt(), scheduler.wallNow());
}

// Each case sets something up before the copy or starts it within the 180 ms delay. After 1.1 s in
// all the panel must still be open: an active page, a capture, import, drag, batch, page change or
// popover each keeps it from collapsing.
TEST_F(CaptureStoreShelfTest, NoCollapseAfterACopyWhileAnythingIsUnderWay)
{
    struct Case {
        const char* name;
        std::function<void()> before;  // at the time of the copy
        std::function<void()> during;  // within the delay
    };
    const auto nothing = [] {};
    const std::vector<Case> cases{
        {"the settings page", [this] { store->showCaptureSettings(); }, nothing},
        {"collapse after copy switched off", [this] { store->setCollapseAfterCopy(false); }, nothing},
        {"a capture under way", [this] { store->captureFrontmost(); }, nothing},
        {"a card waiting", [this] {
             store->captureFrontmost();
             captureService.complete(shot(u"Card"_s));
             scheduler.runUntilIdle();
         }, nothing},
        {"an import under way", [this] { store->receiveDrop(*textDrop()); }, nothing},
        {"a drag over the panel", [this] { store->setDropTargeted(true); }, nothing},
        {"a batch being prepared", [this] {
             // A shot with a screenshot is heavy, so selecting it leaves its batch being prepared.
             addToShelf(shot(u"Heavy"_s, png()));
             store->selectAllShelfShots();
         }, nothing},
        {"a capture starts", nothing, [this] { store->captureFrontmost(); }},
        {"an import starts", nothing, [this] { store->receiveDrop(*textDrop()); }},
        {"a drag comes over the panel", nothing, [this] { store->setDropTargeted(true); }},
        {"the page changes", nothing, [this] { store->showCaptureDetail(store->captures().back().id); }},
        {"a popover comes up", nothing, [this] { store->setAutoCollapseProtection(QUuid::createUuid(), true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        SetUp();
        addToShelf(shot(u"Editor"_s));
        // Taken before the case's setup, which puts any new shot in front, so back() stays the
        // Editor shot.
        const QUuid id = store->captures().back().id;
        c.before();
        ASSERT_TRUE(store->isExpanded());
        ASSERT_TRUE(store->copyCapture(id));
        scheduler.advance(100ms);
        c.during();
        scheduler.advance(1s);
        EXPECT_TRUE(store->isExpanded());
    }
}

// Copies the selected shot's screenshot, text, tree and rich item in turn. Each copy gets its own
// message and sound: four copies, four sounds. Adding a shot makes it the one these copies act on,
// as the later assertions show.
TEST_F(CaptureStoreShelfTest, CopyingTheScreenshotTextOrTreeOfTheSelectedShot)
{
    CaptureResult capture = shot(u"Editor"_s, png());
    capture.accessibilityText.clear();
    capture.ocrText = u"Recognised"_s;
    addToShelf(capture);

    // The screenshot copy waits for a worker, as the rich copy does.
    store->copyImage();
    waitForCopy();
    EXPECT_EQ(clipboardItem().types(), (QStringList{u"image/png"_s, u"image/tiff"_s}));
    EXPECT_EQ(clipboardItem().data(u"image/png"_s), png());
    EXPECT_EQ(store->statusMessage(), u"Screenshot copied."_s);

    store->copyText();
    // With the accessibility text cleared, only the OCR section appears, under its label.
    EXPECT_EQ(clipboardItem().string(u"text/plain"_s), u"Text recognized from screenshot (OCR)\nRecognised"_s);
    EXPECT_EQ(clipboardItem().types(), QStringList{u"text/plain"_s});
    EXPECT_EQ(store->statusMessage(), u"Text copied with its source labels."_s);

    store->copyTree();
    EXPECT_EQ(clipboardItem().string(u"text/plain"_s), capture.treeText());
    EXPECT_EQ(store->statusMessage(), u"Accessibility tree copied."_s);

    store->copyContext();
    // The item the screenshot copy made is reused, so the rich copy writes at once.
    EXPECT_FALSE(store->isCopyWaiting()) << "the screenshot's copy made the item";
    EXPECT_EQ(clipboard.items, std::vector{CaptureClipboardService::makeItem(capture)});
    EXPECT_EQ(store->statusMessage(), u"Editor shot copied."_s);
    EXPECT_EQ(copySound->playCount, 4);

    CaptureResult all = textShot(u"All"_s, u"Accessible"_s);
    all.ocrText = u"Seen"_s;
    all.importedText = u"Brought"_s;
    all.pngData = QByteArray("not a picture");
    addToShelf(all);
    store->copyText();
    EXPECT_EQ(clipboardItem().string(u"text/plain"_s),
              u"Accessibility text\nAccessible\n\nText recognized from screenshot (OCR)\nSeen\n\nImported text\nBrought"_s);
    store->copyImage();
    waitForCopy();
    // The bytes are written as PNG, but there is no TIFF because nothing was decoded.
    EXPECT_EQ(clipboardItem().types(), QStringList{u"image/png"_s}) << "bytes that do not decode: PNG only";
    EXPECT_EQ(store->statusMessage(), u"Screenshot copied."_s);

    // Nothing to copy: nothing happens at all.
    CaptureResult empty;
    empty.appName = u"Empty"_s;
    addToShelf(empty);
    // State is recorded so it can be shown that three copies of a shot with no text, tree or
    // screenshot change nothing.
    const std::size_t writes = clipboard.written.size();
    const QStringList pasteCalls = assistedPaste.calls;
    const std::optional<QString> message = store->statusMessage();
    store->copyText();
    store->copyTree();
    store->copyImage();
    EXPECT_EQ(clipboard.written.size(), writes);
    EXPECT_EQ(assistedPaste.calls, pasteCalls);
    EXPECT_EQ(store->statusMessage(), message);
}

// With writes refused, each kind of copy reports its own error notice, plays no sound and leaves
// the panel open after 1 s. The batch is never armed.
TEST_F(CaptureStoreShelfTest, ARefusedWriteSaysSoAndNeitherSoundsNorCollapses)
{
    const CaptureResult capture = shot(u"Editor"_s, png());
    addToShelf(capture);
    // The batch is ready before any write is refused, so the batch case does not wait on
    // preparation.
    store->selectAllShelfShots();
    waitForBatch();
    clipboard.acceptsWrites = false;
    struct Case {
        const char* name;
        std::function<void()> copy;
        QString message;
        StatusNotice::Kind kind;
    };
    const std::vector<Case> cases{
        {"rich shot, its item made on the way", [&] {
             // Still true because the copy is waiting for its item; the refusal is reported only
             // when the item arrives.
             EXPECT_TRUE(store->copyCapture(capture.id)) << "waits for its item";
             waitForCopy();
         }, u"Could not copy the capture."_s, StatusNotice::Kind::error},
        {"rich shot, its item ready", [&] { EXPECT_FALSE(store->copyCapture(capture.id)); },
         u"Could not copy the capture."_s, StatusNotice::Kind::error},
        {"batch", [&] { EXPECT_FALSE(store->copyShelfSelection()); }, u"Could not copy the selected shots."_s,
         StatusNotice::Kind::error},
        {"screenshot", [&] { store->copyImage(); }, u"Could not copy the screenshot."_s, StatusNotice::Kind::error},
        {"text", [&] { store->copyText(); }, u"Could not copy text."_s, StatusNotice::Kind::error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so each case's message is compared on its own.
        store->setStatusMessage(std::nullopt);
        c.copy();
        EXPECT_EQ(store->statusMessage(), c.message);
        ASSERT_TRUE(store->statusNotice());
        EXPECT_EQ(store->statusNotice()->kind(), c.kind);
        scheduler.advance(1s);
        EXPECT_TRUE(store->isExpanded());
    }
    EXPECT_EQ(copySound->playCount, 0);
    EXPECT_FALSE(assistedPaste.calls.contains(u"arm batch"_s));
}

// A card still waiting must go onto the shelf before a detail page opens. If that pushes the
// requested shot off the shelf, the request does nothing.
TEST_F(CaptureStoreShelfTest, OpeningADetailTakesTheWaitingCardOntoTheShelfFirst)
{
    std::vector<CaptureResult> shots;
    for (int i = 0; i < 8; ++i)
        shots.push_back(textShot(u"App %1"_s.arg(i)));
    // Shelf holds eight shots before any card arrives.
    fillShelf(shots);  // App 0 newest, App 7 oldest
    store->captureFrontmost();
    const CaptureResult card = shot(u"Card"_s);
    captureService.complete(card);
    scheduler.runUntilIdle();
    ASSERT_TRUE(store->pendingCapture());

    // The card goes to the front first; App 6 is still on the shelf and opens on the detail page.
    store->showCaptureDetail(shots[6].id);
    EXPECT_EQ(store->captures().front().id, card.id);
    EXPECT_EQ(store->page(), NotchPage::detail);
    EXPECT_EQ(store->selectedID(), shots[6].id);

    // The next card pushes the oldest off the shelf: asking for its detail then changes nothing.
    store->showShelf();
    store->captureFrontmost();
    const CaptureResult next = shot(u"Next"_s);
    captureService.complete(next);
    scheduler.runUntilIdle();
    // The oldest id is read while the Next card is still waiting.
    const QUuid oldest = store->captures().back().id;
    // Putting Next on the shelf pushes the oldest shot off, so the detail is not opened and the
    // shelf page stays.
    store->showCaptureDetail(oldest);
    EXPECT_EQ(store->captures().front().id, next.id);
    EXPECT_FALSE(std::ranges::any_of(store->captures(), [&](const CaptureResult& c) { return c.id == oldest; }));
    EXPECT_EQ(store->page(), NotchPage::shelf);
}

// Export collapses the panel while one folder dialog is open and ignores further requests. It
// still writes the shot after that shot has been removed. It makes a folder inside the chosen one,
// reopens the panel and shows that folder.
TEST_F(CaptureStoreShelfTest, ExportWritesTheSelectedShotIntoTheChosenFolderAndShowsIt)
{
    const QString target = u"/home/user/Exports"_s;
    // Only folders added to localFiles exist, and the chosen target must be one of them.
    localFiles.addFolder(target);
    const CaptureResult capture = shot(u"Editor"_s, png());
    addToShelf(capture);
    store->exportSelected();
    EXPECT_TRUE(store->isPresentingExport());
    EXPECT_FALSE(store->isExpanded());
    EXPECT_EQ(log, QStringList{u"export shown"_s});
    ASSERT_EQ(folderChooser.requests.size(), 1u);
    EXPECT_EQ(folderChooser.requests[0].request.title, u"Export Corvalume"_s);
    EXPECT_EQ(folderChooser.requests[0].request.message,
              u"Choose a folder for the screenshot, text, and accessibility tree."_s);
    EXPECT_EQ(folderChooser.requests[0].request.prompt, u"Export here"_s);

    store->exportSelected();
    EXPECT_EQ(folderChooser.requests.size(), 1u) << "one folder dialog at a time";
    store->removeCapture(capture.id);  // the export keeps its own copy of the shot
    store->setStatusMessage(std::nullopt);

    folderChooser.answer(QUrl::fromLocalFile(target));
    // The export finishes on other work, so the test runs until the status message is set.
    runUntil([this] { return store->statusMessage().has_value(); });
    EXPECT_FALSE(store->isPresentingExport());
    EXPECT_TRUE(store->isExpanded());
    EXPECT_EQ(log, (QStringList{u"export shown"_s, u"export hidden"_s}));

    const QStringList folders = localFiles.folders();
    // folders[0] is the chosen target and folders[1] is the export's own folder inside it.
    ASSERT_EQ(folders.size(), 2);  // the chosen one and the export's, inside it
    const QString folder = folders[1];
    EXPECT_EQ(QFileInfo(folder).path(), target);
    EXPECT_TRUE(localFiles.writtenFiles().contains(folder + u"/screenshot.png"_s));
    EXPECT_EQ(store->statusMessage(), u"Exported to "_s + QFileInfo(folder).fileName() + u"."_s);
    ASSERT_TRUE(store->statusNotice());
    EXPECT_EQ(store->statusNotice()->revealURL(), QUrl::fromLocalFile(folder));
    EXPECT_EQ(fileRevealer.revealed, QList<QUrl>{QUrl::fromLocalFile(folder)});
}

// When no file manager can show the folder, the message names the full path after the success, and
// the notice stays an info with no reveal link.
TEST_F(CaptureStoreShelfTest, AnExportNoFileManagerCanShowIsNamedInFull)
{
    const QString target = u"/home/user/Exports"_s;
    localFiles.addFolder(target);
    addToShelf(shot(u"Editor"_s, png()));
    fileRevealer.canShow = false;
    store->setStatusMessage(std::nullopt);
    store->exportSelected();
    folderChooser.answer(QUrl::fromLocalFile(target));
    runUntil([this] { return store->statusMessage().has_value(); });

    // value(1) gives an empty string if no export folder was made, which the next assertion
    // catches.
    const QString folder = localFiles.folders().value(1);
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(store->statusNotice());
    // The export worked: that comes first, and the notice does not read as a failure.
    const QString message = u"Exported to "_s + QFileInfo(folder).fileName()
        + u". No file manager is available to show it: the folder is "_s + folder + u"."_s;
    EXPECT_EQ(store->statusMessage(), message);
    EXPECT_EQ(store->statusNotice()->message(), message);
    EXPECT_EQ(store->statusNotice()->kind(), StatusNotice::Kind::info);
    EXPECT_EQ(store->statusNotice()->title(), u"Exported"_s);
    EXPECT_FALSE(store->statusNotice()->revealURL()) << "nothing to offer it to";
}

// A cancelled choice reopens the panel with no message. A folder that localFiles does not know
// yields an "Export failed: " message and nothing is revealed. An empty shelf presents no dialog
// at all.
TEST_F(CaptureStoreShelfTest, ACancelledOrFailedExportBringsThePanelBack)
{
    addToShelf(shot(u"Editor"_s));
    store->setStatusMessage(std::nullopt);
    store->exportSelected();
    // nullopt is the dialog's cancel answer.
    folderChooser.answer(std::nullopt);
    scheduler.runUntilIdle();
    EXPECT_FALSE(store->isPresentingExport());
    EXPECT_TRUE(store->isExpanded());
    EXPECT_FALSE(store->statusMessage());

    store->exportSelected();
    folderChooser.answer(QUrl::fromLocalFile(u"/home/user/missing"_s));
    runUntil([this] { return store->statusMessage().has_value(); });
    ASSERT_TRUE(store->statusMessage());
    EXPECT_TRUE(store->statusMessage()->startsWith(u"Export failed: "_s)) << qPrintable(*store->statusMessage());
    EXPECT_TRUE(fileRevealer.revealed.isEmpty());

    store->clearHistory();
    store->exportSelected();
    EXPECT_FALSE(store->isPresentingExport()) << "nothing to export";
}

// The preview plays the shutter even while capture sounds are off.
TEST_F(CaptureStoreShelfTest, PreviewingTheShutterPlaysItEvenWhenCaptureSoundsAreOff)
{
    store->setCaptureSoundEnabled(false);
    store->previewCaptureSound();
    EXPECT_EQ(captureSound->playCount, 1);
}

}  // namespace
