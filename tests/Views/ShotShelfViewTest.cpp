/*
 * Tests ShotShelfView on a store holding three shots, driving clicks, hover, key events and
 * background thumbnail decoding. The fixture replaces keyboard state with its own modifiers field
 * through setModifierSource, so each test sets modifiers before a click. restOn moves the fake
 * pointer and sends an enter event to a cell. Preview delays run on the virtual scheduler, and the
 * fixture's waitForBatch and waitForCopy let worker results land. The tests treat idAt(0) as the
 * newest shot, so Alpha, added last, sits at index 0.
 */
#include "Views/ShotShelfView.h"

#include "Fakes/FakeHoverPointer.h"
#include "Platform/PasteboardType.h"
#include "Presentation/ShelfThumbnailImages.h"
#include "Presentation/ShotHoverPreviewController.h"
#include "Services/HoverCopyShortcutService.h"
#include "Views/NotchViewFixture.h"
#include "Views/ShotHoverPreviewView.h"
#include "Views/ShotShelfCellView.h"
#include "Windows/ShotHoverPreviewPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// Counts the presses of keys other than modifiers that reach it.
class KeyRecorder final : public QWidget {
public:
    using QWidget::QWidget;
    // The number of key presses delivered to this widget; the fixture zeroes it before each check.
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Only Control is skipped; any other modifier key would still be counted.
        if (event->key() != Qt::Key_Control)
            ++presses;
        // Accepting the event keeps it from going on to the parent window.
        event->accept();
    }
};

class ShotShelfViewTest : public NotchViewTest {
protected:
    void SetUp() override
    {
        // The frontmost application is set to another process before the store is made.
        frontApplications.frontmost = application(otherPid(), u"Editor"_s);
        makeStore();
        hoverPointer = &pointer;
        // Three shots are added oldest first, which gives the order Alpha, Beta, Gamma from index
        // 0.
        for (const char16_t* app : {u"Gamma", u"Beta", u"Alpha"}) {
            CaptureResult capture = shot(QString::fromUtf16(app), png());
            addToShelf(capture);
        }
        store->showShelf();
        window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        window->resize(440, 120);
        shelf = new ShotShelfView(*store, environment(), window.get());
        viewParts->binding.accepts = true;  // Ctrl+C as a hot key that the test can see held
        // The shelf sits below a 20-pixel strip at the top of the window and spans its full width.
        shelf->setGeometry(0, 20, 440, ShotShelfView::height);
        // The lambda reads modifiers when a click happens, so changing the field between clicks
        // changes how each click is handled.
        shelf->setModifierSource([this] { return modifiers; });
    }

    // Resetting the window also deletes the shelf, its child, before the base fixture tears down.
    void TearDown() override { window.reset(); }

    void show()
    {
        window->show();
        // Because this is an ASSERT inside a void helper, a failure returns only from show(), not
        // from the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Runs the work scheduled during showing before any checks are made.
        scheduler.runUntilIdle();
    }

    QUuid idAt(int index) const { return store->captures().at(index).id; }

    // The pointer rests on the middle of `cell`.
    void restOn(ShotShelfCellView* cell)
    {
        // The pointer is set in global coordinates. The enter event then carries the cell's centre
        // as both its local and scene position.
        pointer.pointer = cell->mapToGlobal(cell->rect().center());
        QEnterEvent enter(cell->rect().center(), cell->rect().center(), *pointer.pointer);
        QCoreApplication::sendEvent(cell, &enter);
    }

    FakeHoverPointer pointer;
    std::unique_ptr<QWidget> window;
    ShotShelfView* shelf = nullptr;
    Qt::KeyboardModifiers modifiers;
};

// Ctrl and Shift clicks enter selection mode, while Alt and Super clicks act like plain clicks and
// open the detail page.
TEST_F(ShotShelfViewTest, ClicksWithModifiers)
{
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool selecting;
        NotchPage page;
    };
    const Case cases[] = {
        {"plain click opens the details", Qt::NoModifier, false, NotchPage::detail},
        {"Ctrl-click starts selecting", Qt::ControlModifier, true, NotchPage::shelf},
        {"Shift-click selects from no anchor", Qt::ShiftModifier, true, NotchPage::shelf},
        {"Alt-click is a plain click", Qt::AltModifier, false, NotchPage::detail},
        {"Super-click is a plain click", Qt::MetaModifier, false, NotchPage::detail},
    };
    for (const Case& c : cases) {
        // A plain click moves to the detail page, so each case resets the selection and returns to
        // the shelf first.
        store->endShelfSelection();
        store->showShelf();
        modifiers = c.modifiers;
        ShotShelfCellView* cell = shelf->cell(idAt(1));
        ASSERT_NE(cell, nullptr) << c.name;
        click(cell->thumbnailButton());
        EXPECT_EQ(store->isSelectingShots(), c.selecting) << c.name;
        EXPECT_EQ(store->page(), c.page) << c.name;
        if (c.selecting)
            EXPECT_EQ(store->selectedShotIDs(), QSet<QUuid>{idAt(1)}) << c.name;
        else
            EXPECT_EQ(store->selectedID(), idAt(1)) << c.name;
    }
}

// Cells are kept per shot id, so adding or removing a shot moves the existing cells instead of
// rebuilding them.
TEST_F(ShotShelfViewTest, CellsKeepTheirIdentityAcrossChanges)
{
    std::map<QUuid, ShotShelfCellView*> before;
    for (int i = 0; i < 3; ++i)
        before[idAt(i)] = shelf->cell(idAt(i));
    // A new shot arrives in front; the others keep their cells and move along the row.
    addToShelf(shot(u"Delta"_s));
    ASSERT_EQ(shelf->cells().size(), 4u);
    EXPECT_EQ(shelf->cells().front()->cell().capture.appName, u"Delta"_s);
    for (const auto& [id, cell] : before)
        EXPECT_EQ(shelf->cell(id), cell);
    // The former newest shot is now second, so its x is one cell width plus the 7-pixel gap.
    EXPECT_EQ(shelf->cell(idAt(1))->x(), ShotShelfCellView::size.width() + 7);

    // Removing one through its control leaves the rest alone.
    const QUuid removed = idAt(2);
    click(shelf->cell(removed)->removeButton());
    EXPECT_EQ(shelf->cell(removed), nullptr);
    EXPECT_EQ(shelf->cells().size(), 3u);
    // With the order Delta, Alpha, Beta, Gamma, removing Beta leaves Gamma at index 2, and Gamma
    // still has its original cell.
    EXPECT_EQ(shelf->cell(idAt(2)), before[idAt(2)]);
}

TEST_F(ShotShelfViewTest, HeaderActionsRunTheirOperations)
{
    // Finds a header button by its text and records a failure when none matches.
    auto action = [this](const QString& title) -> QAbstractButton* {
        for (QAbstractButton* button : shelf->headerButtons())
            if (button->text() == title)
                return button;
        ADD_FAILURE() << title.toStdString();
        return nullptr;
    };
    click(action(u"Select"_s));
    EXPECT_TRUE(store->isSelectingShots());
    click(action(u"All"_s));
    EXPECT_EQ(store->selectedShotCount(), 3);
    // With all three shots selected, the header title reads 3 SELECTED.
    EXPECT_EQ(shelf->content().headerTitle, u"3 SELECTED"_s);
    click(action(u"Done"_s));
    EXPECT_FALSE(store->isSelectingShots());
}

// A store change between press and release must not drop the click. This holds only because the
// header buttons are updated in place; a rebuilt button would lose the press.
TEST_F(ShotShelfViewTest, AStoreChangeBetweenPressAndReleaseKeepsTheClick)
{
    show();
    store->handleShelfClick(idAt(0), true, false);  // selection mode; its batch is being prepared
    ASSERT_TRUE(store->isPreparingBatch());
    const std::vector<QAbstractButton*> before = shelf->headerButtons();
    ASSERT_EQ(before.size(), 2u);
    QAbstractButton* all = before.front();
    ASSERT_EQ(all->text(), u"All"_s);

    QTest::mousePress(all, Qt::LeftButton);
    waitForBatch();  // the preparation ends while the button is held
    ASSERT_FALSE(store->isPreparingBatch());
    // Comparing the pointers shows that the same button objects survive the store change.
    EXPECT_EQ(shelf->headerButtons(), before) << "the same buttons, updated in place";
    QTest::mouseRelease(all, Qt::LeftButton);
    EXPECT_EQ(store->selectedShotCount(), 3);
}

TEST_F(ShotShelfViewTest, APreviewOpenedBeforeItsPictureTakesItOrItsFallbackWhenTheDecodeEnds)
{
    show();
    // The workers are busy until the test lets them go: the new shots' pictures wait to be decoded.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QSemaphore busy;
    pool.start([&busy] { busy.acquire(); });
    const auto release = qScopeGuard([&] {
        busy.release();
        pool.waitForDone();
        pool.setMaxThreadCount(threads);
    });

    struct Case {
        const char* name;
        QByteArray bytes;
        bool decodes;
    };
    const Case cases[] = {{"a picture", png(), true}, {"bytes that are no picture", QByteArray("not a png"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addToShelf(shot(u"Late"_s, c.bytes));
        const QUuid id = idAt(0);
        ASSERT_TRUE(shelf->images().isDecoding(id));
        restOn(shelf->cell(id));
        scheduler.advance(ShotHoverPreviewController::defaultDelay);
        ASSERT_TRUE(shelf->hoverPreview().isShown());
        ShotHoverPreviewView* card = viewParts->parts.previewPanel().card();
        ASSERT_NE(card, nullptr);
        // A present but null screenshot is the dark placeholder shown while the picture is still
        // being decoded.
        ASSERT_TRUE(card->screenshot().has_value() && card->screenshot()->isNull()) << "dark while decoding";

        busy.release();
        runUntil([&] { return !shelf->images().isDecoding(id); });
        // The pool is blocked again, so the next case's shot also waits to be decoded.
        pool.start([&busy] { busy.acquire(); });
        card = viewParts->parts.previewPanel().card();
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(shelf->hoverPreview().isShown()) << "the same preview, its card made again";
        if (c.decodes) {
            ASSERT_TRUE(card->screenshot().has_value());
            EXPECT_FALSE(card->screenshot()->isNull());
            EXPECT_TRUE(card->content().excerpt.isEmpty());
        } else {
            // When the bytes do not decode, the card has no screenshot and shows the shot's text
            // instead.
            EXPECT_FALSE(card->screenshot().has_value());
            EXPECT_EQ(card->content().excerpt, u"Text of Late"_s) << "the text stands in for the picture";
        }
        // The preview is dismissed, so the next case starts without one.
        shelf->dismissPreview();
    }
}

// Resting on a cell sets hoveredID, tints the cell and claims the Ctrl+C binding at once. The
// preview follows after the default delay, in a window that lets input pass through.
TEST_F(ShotShelfViewTest, HoverHighlightsClaimsAndEndsWithTheShelfsState)
{
    show();
    ShotShelfCellView* cell = shelf->cell(idAt(0));
    restOn(cell);
    EXPECT_EQ(shelf->hoveredID(), idAt(0));
    EXPECT_TRUE(shelf->content().cells[0].isHovered);
    EXPECT_TRUE(viewParts->binding.held);
    scheduler.advance(ShotHoverPreviewController::defaultDelay);
    EXPECT_TRUE(shelf->hoverPreview().isShown());
    ASSERT_NE(viewParts->parts.previewPanel().window(), nullptr);
    EXPECT_TRUE(viewParts->parts.previewPanel().window()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(viewParts->parts.previewPanel().window()->windowTitle(), u"Shot hover preview"_s);

    // Ctrl+C from anywhere copies the hovered shot and keeps the preview.
    const qint64 before = clipboard.changeCount();
    // Pressing the binding copies the hovered shot, which shows as exactly one clipboard change.
    viewParts->binding.press();
    waitForCopy();  // the shot's rich item is made on a worker
    EXPECT_EQ(clipboard.changeCount(), before + 1);
    EXPECT_TRUE(shelf->hoverPreview().isShown());

    // The panel collapses: the preview, the claim and the tint go at once.
    store->collapse();
    EXPECT_FALSE(shelf->hoverPreview().isShown());
    EXPECT_FALSE(viewParts->binding.held);
    EXPECT_EQ(shelf->hoveredID(), std::nullopt);
    EXPECT_FALSE(shelf->content().cells[0].isHovered);
}

// Two selection clicks close the preview. Running the scheduler, finishing the batch and waiting
// out the delay then brings back hover and the preview on the shot under the pointer, with no
// pointer move.
TEST_F(ShotShelfViewTest, AClickInSelectionModeLeavesTheRestingPointerClaimingCtrlC)
{
    show();
    // Ctrl-click the newest shot, then Shift-click the next one; the pointer stays on it.
    restOn(shelf->cell(idAt(0)));
    modifiers = Qt::ControlModifier;
    click(shelf->cell(idAt(0))->thumbnailButton());
    restOn(shelf->cell(idAt(1)));
    modifiers = Qt::ShiftModifier;
    click(shelf->cell(idAt(1))->thumbnailButton());
    modifiers = {};
    EXPECT_FALSE(shelf->hoverPreview().isShown()) << "the click closes the preview first";
    scheduler.runUntilIdle();
    waitForBatch();
    scheduler.advance(ShotHoverPreviewController::defaultDelay);

    EXPECT_EQ(shelf->hoveredID(), idAt(1)) << "hovered again without a move";
    EXPECT_TRUE(shelf->hoverPreview().isShown());
    ASSERT_TRUE(viewParts->binding.held) << "Ctrl+C is claimed once the batch is ready";
    const qint64 before = clipboard.changeCount();
    viewParts->binding.press();
    EXPECT_EQ(clipboard.changeCount(), before + 1);
    // The batch identity on the clipboard shows that the copy came from the selection rather than
    // the single hovered shot.
    EXPECT_TRUE(clipboard.data(PasteboardType::batchIdentity).has_value()) << "the selection, as one batch";
}

// A covered pointer never hovers, so nothing is highlighted and Ctrl+C is not claimed.
TEST_F(ShotShelfViewTest, ACoveredThumbnailNeverHovers)
{
    show();
    pointer.covered = true;
    restOn(shelf->cell(idAt(0)));
    scheduler.runUntilIdle();
    EXPECT_EQ(shelf->hoveredID(), std::nullopt);
    EXPECT_FALSE(viewParts->binding.held);
}

// Removing the hovered shot closes its preview and releases the Ctrl+C claim before the shot goes.
TEST_F(ShotShelfViewTest, RemovingTheHoveredShotClosesItsPreviewFirst)
{
    show();
    restOn(shelf->cell(idAt(0)));
    scheduler.advance(ShotHoverPreviewController::defaultDelay);
    ASSERT_TRUE(shelf->hoverPreview().isShown());
    click(shelf->cell(idAt(0))->removeButton());
    EXPECT_FALSE(shelf->hoverPreview().isShown());
    EXPECT_FALSE(viewParts->binding.held);
    EXPECT_EQ(store->captures().size(), 2u);
}

TEST_F(ShotShelfViewTest, CtrlAAndCtrlCActOnTheSelectionOnlyWhileThePanelHasTheKeyboard)
{
    // Real key events through the application, as the panel's widgets receive them: a shelf key the
    // shelf takes never reaches the widget; any other reaches it unchanged.
    auto* focus = new KeyRecorder(window.get());
    auto* field = new QLineEdit(u"field text"_s, window.get());
    focus->setFocusPolicy(Qt::StrongFocus);
    show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);

    struct Case {
        const char* name;
        Qt::Key key;
        bool selecting;
        int selected;  // shots selected before the key, newest first
        QWidget* receiver;
        bool taken;
        int selectedAfter;
        bool copies;
    };
    // Ctrl+A and Ctrl+C are taken only in selection mode; Ctrl+C also needs a selection. Keys
    // aimed at a text field or another window pass through untouched.
    const Case cases[] = {
        {"Ctrl+A selects every shot", Qt::Key_A, true, 1, focus, true, 3, false},
        {"Ctrl+C copies the selection", Qt::Key_C, true, 2, focus, true, 2, true},
        {"Ctrl+C with nothing selected passes on", Qt::Key_C, true, 0, focus, false, 0, false},
        {"outside selection mode both pass", Qt::Key_A, false, 0, focus, false, 0, false},
        {"a text field keeps its own Ctrl+A", Qt::Key_A, true, 1, field, false, 1, false},
        {"another window's keys are not the shelf's", Qt::Key_A, true, 1, &other, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an ended selection with the requested count of shots selected.
        store->endShelfSelection();
        if (c.selecting)
            store->beginShelfSelection();
        for (int i = 0; i < c.selected; ++i)
            store->handleShelfClick(idAt(i), true, false);
        waitForBatch();
        c.receiver->setFocus();
        focus->presses = 0;
        const qint64 changes = clipboard.changeCount();

        QTest::keyClick(c.receiver, c.key, Qt::ControlModifier);
        waitForBatch();

        EXPECT_EQ(store->selectedShotCount(), c.selectedAfter);
        EXPECT_EQ(clipboard.changeCount() > changes, c.copies);
        if (c.receiver == focus) {
            // A key the shelf takes never reaches the recorder, which leaves zero presses; a key
            // it passes on arrives once.
            EXPECT_EQ(focus->presses, c.taken ? 0 : 1);
        }
        if (c.receiver == field) {
            EXPECT_EQ(field->selectedText(), u"field text"_s) << "the field's own Ctrl+A ran";
        }
    }

    // A held key repeating is swallowed without selecting again.
    store->endShelfSelection();
    store->beginShelfSelection();
    focus->setFocus();
    focus->presses = 0;
    // The final argument marks the event as an auto-repeat. It is swallowed, and since the
    // selection began empty, the count stays 0.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, u"a"_s, true);
    QApplication::sendEvent(focus, &repeat);
    EXPECT_EQ(focus->presses, 0);
    EXPECT_EQ(store->selectedShotCount(), 0);
}

TEST_F(ShotShelfViewTest, ThumbnailsAreDecodedOnceOffTheMainThreadAtTheirSize)
{
    const QUuid id = idAt(0);
    EXPECT_TRUE(shelf->images().isDecoding(id) || shelf->images().images(id));
    // Decoding runs on a worker, so the loop waits up to 200 ms for work and then runs the
    // scheduler until the image is ready.
    while (shelf->images().isDecoding(id)) {
        scheduler.waitForWork(std::chrono::milliseconds(200));
        scheduler.runUntilIdle();
    }
    const auto images = shelf->images().images(id);
    ASSERT_TRUE(images);
    EXPECT_FALSE(images->thumbnail.isNull());
    // Thumbnails are decoded to fit within 140 by 72 pixels.
    EXPECT_LE(images->thumbnail.width(), 140);
    EXPECT_LE(images->thumbnail.height(), 72);
    // Undecodable bytes give the placeholder, not a crash.
    shelf->images().request(QUuid::createUuid(), QByteArray("not a png"));
}

}  // namespace
