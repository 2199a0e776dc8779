// The shelf in a real X session: resting the pointer on a thumbnail shows the click-through preview and
// lets Ctrl+C copy the shot from the focused application; leaving, or a window moved over the thumbnail,
// gives Ctrl+C back at once.
#include "DesktopSupport.h"

#include "App/NotchViewParts.h"
#include "Fakes/FakeMotionPreference.h"
#include "Platform/Linux/XcbHoverPointer.h"
#include "Platform/PasteboardType.h"
#include "Presentation/ShotHoverPreviewController.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Views/ShotShelfCellView.h"
#include "Views/ShotShelfView.h"
#include "Windows/ShotHoverPreviewPanel.h"

#include <QDir>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// Moves the real pointer with xdotool so the X server, not Qt, reports the motion; on a non-zero
// exit the fatal assertion returns only from this helper, so the caller still runs on.
void movePointer(QPoint point)
{
    ASSERT_EQ(runTool(u"xdotool"_s, {u"mousemove"_s, QString::number(point.x()), QString::number(point.y())}).exitCode,
              0);
}

// Writes a PNG under the build tree's screenshots folder for a person to look at; neither the
// mkpath nor the save is checked, so a failed write does not fail the test.
void saveShot(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(CORVALUME_BINARY_DIR) + u"/screenshots"_s;
    QDir().mkpath(folder);
    image.save(folder + u"/"_s + name + u".png"_s);
}

// Builds a store over the real services with two text shots, and shows the shelf view inside a
// borderless, unmanaged window at the top of the screen.
class ShotShelfDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        services = realServices();
        store = std::make_unique<CaptureStore>(services->storeServices());
        // The drops are imported one at a time, each awaited before the next; the tests take index
        // 0 as the newest, so "Hovered shot context" ends up at index 0 and "Older shot text" at
        // index 1.
        for (const QString& text : {u"Older shot text"_s, u"Hovered shot context"_s}) {
            QMimeData drop;
            drop.setText(text);
            ASSERT_TRUE(store->receiveDrop(drop));
            ASSERT_TRUE(waitFor([&] { return !store->isImporting(); }, bound::reaction));
        }
        // Exactly two shots, so the index-based cellCentre calls in the tests have cells to find.
        ASSERT_EQ(store->captures().size(), 2u);
        store->showShelf();

        clock = std::make_unique<SchedulerFrameClock>(services->scheduler);
        // The view parts hold references to clock, motion and pointer; those members are declared
        // before viewParts, so they are destroyed after it.
        viewParts = std::make_unique<NotchViewParts>(NotchViewParts::Sources{
            .scheduler = services->scheduler,
            .clock = *clock,
            .motion = motion,
            .fileRevealer = services->fileRevealer,
            .makeTicker = [] { return std::unique_ptr<FrameTicker>(std::make_unique<QtFrameTicker>()); },
            .hoverCopy = services->hoverCopy,
            .hoverPointer = &pointer,
        });
        // Like the notch panel: an override-redirect window at the top of the screen.
        panel = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                                                       | Qt::WindowStaysOnTopHint);
        // Showing without activating leaves the keyboard with whichever application had it, which
        // the Ctrl+C checks rely on.
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        // A 440 by 120 strip at x 200 and y 0; the fixture application is later moved to y 400,
        // below it, so it never covers the shelf.
        panel->setGeometry(200, 0, 440, 120);
        panel->setStyleSheet(u"background: black;"_s);
        // Parented to the panel, which deletes it; the raw pointer is valid only while panel is
        // alive.
        shelf = new ShotShelfView(*store, viewParts->environment(), panel.get());
        shelf->setGeometry(14, 40, 412, ShotShelfView::height);
        panel->show();
        // Waiting for exposure means mapToGlobal in cellCentre gives real screen positions.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    // The pointer leaves the shelf first so no hover is active while the objects go; the panel,
    // holding the shelf, goes before the parts and store it uses.
    void TearDown() override
    {
        movePointer({5, 700});
        panel.reset();
        viewParts.reset();
        store.reset();
        services.reset();
    }

    // Looks the cell up by the id at that index of the current capture list, so after a new drop
    // index 0 names the new shot.
    QPoint cellCentre(int index) const
    {
        const ShotShelfCellView* cell = shelf->cell(store->captures().at(index).id);
        return cell->mapToGlobal(cell->rect().center());
    }

    std::unique_ptr<AppServices> services;
    std::unique_ptr<CaptureStore> store;
    std::unique_ptr<SchedulerFrameClock> clock;
    FakeMotionPreference motion{true};
    // Given to the view parts for hover tracking and read directly by the tests for the X window
    // stack.
    XcbHoverPointer pointer;
    std::unique_ptr<NotchViewParts> viewParts;
    std::unique_ptr<QWidget> panel;
    ShotShelfView* shelf = nullptr;
};

TEST_F(ShotShelfDesktop, HoverPreviewsAndCopiesThenGivesCtrlCBack)
{
    // Kept to prove later that Ctrl+C in the application copies its own text again.
    const QByteArray ownText = "fixture application's own text";
    PeerProcess app(QStringLiteral(CORVALUME_FIXTURE_APP),
                    {u"--title"_s, u"Shelf copy target"_s, u"--text"_s, QString::fromUtf8(ownText), u"--size"_s,
                     u"400x200"_s});
    const auto appWindow = app.waitForWindow();
    ASSERT_TRUE(appWindow.has_value());
    ASSERT_TRUE(activateWindow(*appWindow));
    // Moves the application to 300,400, below the 120-pixel panel.
    ASSERT_EQ(runTool(u"xdotool"_s, {u"windowmove"_s, QString::number(*appWindow), u"300"_s, u"400"_s}).exitCode, 0);

    // Rest on the newest thumbnail: after the delay the preview is mapped and lets clicks through.
    movePointer(cellCentre(0));
    // Returns true once the hover delay has run and the preview is up.
    ASSERT_TRUE(waitFor([&] { return shelf->hoverPreview().isShown(); }, bound::reaction));
    QWidget* preview = viewParts->previewPanel().window();
    ASSERT_NE(preview, nullptr);
    // Polls the X stacking list for the preview's own window: it must be viewable yet not take
    // input.
    ASSERT_TRUE(waitFor([&] {
        for (const StackedWindow& window : pointer.stack())
            if (window.id == preview->winId())
                return window.viewable && !window.takesInput;
        return false;
    }, bound::reaction)) << "the preview is mapped and click-through";
    saveShot(panel->grab().toImage(), u"shelf-hovered"_s);
    saveShot(preview->grab().toImage(), u"shelf-preview"_s);

    // Ctrl+C while the fixture application has the focus copies the hovered shot.
    ASSERT_TRUE(activateWindow(*appWindow));
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+c"_s}).exitCode, 0);
    // value_or keeps a missing plain-text flavor from ending the wait early.
    ASSERT_TRUE(waitFor(
        [&] { return tryReadClipboard(u"text/plain"_s).value_or(QByteArray()).contains("Hovered shot context"); },
        bound::reaction));
    EXPECT_TRUE(readClipboard(u"text/html"_s).contains("Hovered shot context")) << "the rich item, not plain text";

    // Away: preview gone, and Ctrl+C in the application copies its own text again.
    // (The copy collapses the panel after a moment, which already ends the preview.)
    movePointer({5, 700});
    // Leaving hides the preview, and the hover copy registration must be gone with it.
    ASSERT_TRUE(waitFor([&] { return !shelf->hoverPreview().isShown(); }, bound::reaction));
    EXPECT_FALSE(services->hoverCopy.isRegistered());
    // Select all, then copy, so the whole application text is on the clipboard.
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+a"_s}).exitCode, 0);
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+c"_s}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return clipboardText() == ownText; }, bound::reaction));
}

TEST_F(ShotShelfDesktop, AWindowMovedOverTheThumbnailEndsTheHover)
{
    movePointer(cellCentre(1));
    // The hover copy registration shows the hover on the older shot has started.
    ASSERT_TRUE(waitFor([&] { return services->hoverCopy.isRegistered(); }, bound::reaction));
    ASSERT_TRUE(shelf->hoveredID().has_value());

    // Another window comes over the thumbnail, above the panel: unmanaged like the panel itself, as the
    // menus and notifications of other applications are (a window manager keeps managed windows below).
    QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setAttribute(Qt::WA_ShowWithoutActivating);
    cover.setStyleSheet(u"background: #803030;"_s);
    // A 160 by 120 window whose top-left sits 60 left of and 30 above the cell centre, so the
    // centre lies inside it; a centre of (300, 80) gives a cover spanning x 240 to 400 and y 50 to
    // 170.
    cover.setGeometry(QRect(cellCentre(1) - QPoint(60, 30), QSize(160, 120)));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    // Waits until the server no longer reports the panel as topmost at the cell centre.
    ASSERT_TRUE(waitFor([&] { return !pointer.isTopmostAt(panel->winId(), cellCentre(1)); }, bound::reaction))
        << "the window server sees the other window on top";
    // The pointer never moved, so the hover ends only because the window now covers the thumbnail.
    EXPECT_TRUE(waitFor([&] { return !services->hoverCopy.isRegistered(); }, bound::reaction));
    EXPECT_FALSE(shelf->hoverPreview().isShown());
    EXPECT_FALSE(shelf->hoveredID().has_value());
}

TEST_F(ShotShelfDesktop, ANewShotUnderARestingPointerIsPreviewedWithoutAMove)
{
    movePointer(cellCentre(0));
    ASSERT_TRUE(waitFor([&] { return shelf->hoverPreview().isShown(); }, bound::reaction));
    const QUuid first = store->captures().front().id;
    // The hover is on the shot at index 0 before the drop.
    ASSERT_EQ(shelf->hoveredID(), first);

    // A new shot takes the first place under the pointer, which does not move.
    QMimeData drop;
    drop.setText(u"Newest shot text"_s);
    ASSERT_TRUE(store->receiveDrop(drop));
    ASSERT_TRUE(waitFor([&] { return !store->isImporting(); }, bound::reaction));
    // The drop is awaited as in the fixture; the capture list now has three shots, with the new
    // one first.
    ASSERT_EQ(store->captures().size(), 3u);
    const QUuid newest = store->captures().front().id;
    ASSERT_NE(newest, first);
    // The hover follows the shot now under the pointer, with no motion event to prompt it.
    EXPECT_TRUE(waitFor([&] { return shelf->hoveredID() == newest && shelf->hoverPreview().isShown(); },
                        bound::reaction))
        << "the resting pointer hovers the shot that came under it";
}

TEST_F(ShotShelfDesktop, CtrlCWithThePointerLeftOnTheLastShotClickedCopiesTheSelection)
{
    PeerProcess app(QStringLiteral(CORVALUME_FIXTURE_APP),
                    {u"--title"_s, u"Terminal behind"_s, u"--text"_s, u"its own text"_s, u"--size"_s, u"400x200"_s});
    const auto appWindow = app.waitForWindow();
    ASSERT_TRUE(appWindow.has_value());
    ASSERT_TRUE(activateWindow(*appWindow));
    ASSERT_EQ(runTool(u"xdotool"_s, {u"windowmove"_s, QString::number(*appWindow), u"300"_s, u"400"_s}).exitCode, 0);

    // Ctrl-click the newest shot, Shift-click the other; the pointer stays on it, and the application
    // behind keeps the keyboard.
    for (const auto& [index, modifier] : {std::pair{0, u"ctrl"_s}, std::pair{1, u"shift"_s}}) {
        movePointer(cellCentre(index));
        // A single xdotool call holds the modifier down across the click, then releases it.
        ASSERT_EQ(runTool(u"xdotool"_s, {u"keydown"_s, modifier, u"click"_s, u"1"_s, u"keyup"_s, modifier}).exitCode, 0);
    }
    ASSERT_TRUE(waitFor([&] { return store->selectedShotCount() == 2; }, bound::reaction)) << "both shots selected";
    // The last click leaves the pointer on a shot, which claims Ctrl+C without taking focus.
    ASSERT_TRUE(waitFor([&] { return services->hoverCopy.isRegistered(); }, bound::reaction))
        << "the shot under the resting pointer claims Ctrl+C";
    saveShot(panel->grab().toImage(), u"shelf-selection-hovered"_s);

    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+c"_s}).exitCode, 0);
    // The batch flavor shows that both selected shots were copied together.
    ASSERT_TRUE(waitFor([&] { return tryReadClipboard(PasteboardType::batchIdentity).has_value(); }, bound::reaction))
        << "the batch item is on the clipboard";
    const QByteArray text = readClipboard(u"text/plain"_s);
    EXPECT_TRUE(text.contains("Older shot text") && text.contains("Hovered shot context")) << text.toStdString();
}

TEST_F(ShotShelfDesktop, SelectionScreenshot)
{
    // Selects shot index 1 through the store directly, with no pointer involved.
    store->handleShelfClick(store->captures()[1].id, true, false);
    // Runs pending events so the view has redrawn before the grab.
    QTest::qWait(0);
    saveShot(panel->grab().toImage(), u"shelf-selection"_s);
    EXPECT_EQ(shelf->content().cells[1].selectionNumber, 1);
}

}  // namespace
