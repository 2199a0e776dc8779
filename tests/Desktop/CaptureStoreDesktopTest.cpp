// The store wired to the real capture pieces of the virtual desktop: a capture request for the fixture
// application's window ends with the capture on the shelf, and copying it puts the rich item on the X11
// clipboard, where another program reads it.
#include "DesktopSupport.h"

#include "Fakes/FakeAssistedPaste.h"
#include "Fakes/FakeCaptureImporter.h"
#include "Fakes/FakeCaptureSoundPlayer.h"
#include "Fakes/FakeCopySoundPlayer.h"
#include "Fakes/FakeFileRevealer.h"
#include "Fakes/FakeFolderChooser.h"
#include "Fakes/MemoryUserDefaults.h"
#include "Platform/Linux/AtspiAccessibilityClient.h"
#include "Platform/Linux/FreedesktopPrivacyControls.h"
#include "Platform/Linux/ProcfsProcessTable.h"
#include "Platform/Linux/QtClipboardPasteboard.h"
#include "Platform/Linux/TesseractTextRecognizer.h"
#include "Platform/Linux/XcbFrontApplicationTracker.h"
#include "Platform/Linux/XcbWindowGrabber.h"
#include "Platform/Linux/XcbWindowList.h"
#include "Services/AccessibilityReader.h"
#include "Services/CaptureBatchPreparer.h"
#include "Services/CaptureClipboardService.h"
#include "Services/CaptureService.h"
#include "Services/OCRService.h"
#include "Services/PermissionService.h"
#include "Stores/CaptureStore.h"
#include "Support/QtScheduler.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

const QString fixtureTitle = u"Store Fixture"_s;

// One flavour of the CLIPBOARD selection as xclip reads it, while our event loop answers.
QByteArray readClipboard(const QString& target)
{
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-t"_s, target, u"-o"_s});
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 15000)) {
        xclip.kill();
        xclip.waitForFinished(2000);
        ADD_FAILURE() << "xclip did not finish reading " << qPrintable(target);
        return {};
    }
    EXPECT_EQ(xclip.exitCode(), 0) << qPrintable(target);
    return xclip.readAllStandardOutput();
}

// Everything the store works through, real where the desktop has it.
struct Desktop {
    QtScheduler scheduler;
    XcbWindowList windowList;
    XcbWindowGrabber grabber;
    ProcfsProcessTable processes;
    FreedesktopPrivacyControls controls;
    PermissionService permissions{controls};
    AtspiAccessibilityClient accessibility;
    AccessibilityReader reader{accessibility, scheduler};
    TesseractTextRecognizer engine;
    OCRService recognition{scheduler, engine};
    CaptureService captureService{scheduler, processes, permissions, windowList, grabber, reader, recognition};
    XcbFrontApplicationTracker frontApplications;
    QtClipboardPasteboard clipboard;
    CaptureBatchPreparer batchPreparer{scheduler};
    MemoryUserDefaults preferences;
    FakeAssistedPaste assistedPaste;
    FakeCaptureImporter importer{scheduler};
    FakeFolderChooser folderChooser{scheduler};
    FakeFileRevealer fileRevealer;
    CaptureStore store{{.preferences = preferences,
                        .scheduler = scheduler,
                        .clipboard = clipboard,
                        .assistedPaste = assistedPaste,
                        .captureSound = std::make_shared<FakeCaptureSoundPlayer>(),
                        .copySound = std::make_shared<FakeCopySoundPlayer>(),
                        .permissions = permissions,
                        .frontApplications = frontApplications,
                        .captureService = captureService,
                        .importer = importer,
                        .batchPreparer = batchPreparer,
                        .folderChooser = folderChooser,
                        .fileRevealer = fileRevealer}};
};

TEST(CaptureStoreDesktop, ACaptureOfARealWindowLandsOnTheShelfAndCopiesToTheClipboard)
{
    PeerProcess app(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, fixtureTitle});
    const auto window = app.waitForWindow();
    ASSERT_TRUE(window && activateWindow(*window));

    Desktop desktop;
    CaptureStore& store = desktop.store;
    // The application's tree is on the accessibility bus a moment after its window shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.reader.snapshotFocusedWindow(qint32(app.pid())).has_value(); },
                                15000));
    QStringList cards;
    store.onPresentCard = [&](const CaptureResult& capture) { cards << capture.windowTitle; };

    store.start();
    ASSERT_TRUE(store.lastExternalTarget());
    ASSERT_EQ(store.lastExternalTarget()->pid, app.pid());
    store.captureFrontmost();
    ASSERT_TRUE(store.isCapturing()) << (store.statusMessage() ? store.statusMessage()->toStdString() : "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.captures().empty(); }, 30000))
        << (store.statusMessage() ? store.statusMessage()->toStdString() : "no status");

    const CaptureResult capture = store.captures().front();
    EXPECT_EQ(capture.windowID, window);
    EXPECT_EQ(capture.bundleIdentifier, u"corvalume_fixture_app"_s);
    EXPECT_EQ(capture.windowTitle, fixtureTitle);
    EXPECT_GT(capture.elementCount(), 5);
    EXPECT_TRUE(capture.accessibilityText.contains(u"Search the fixture"_s)) << capture.accessibilityText.toStdString();
    ASSERT_TRUE(capture.pngData);
    EXPECT_FALSE(QImage::fromData(*capture.pngData, "PNG").isNull());
    EXPECT_EQ(cards.size(), 2) << "the screenshot's card, then the completed capture's";
    EXPECT_FALSE(store.pendingCapture());
    EXPECT_TRUE(store.isExpanded());
    EXPECT_EQ(store.statusMessage(), u"Captured corvalume_fixture_app · %1 accessibility elements"_s.arg(capture.elementCount()));

    ASSERT_TRUE(store.copyCapture(capture.id));
    const PasteboardItem item = CaptureClipboardService::makeItem(capture);
    const QByteArrayList targets = readClipboard(u"TARGETS"_s).split('\n');
    for (const QString& type : item.types()) {
        SCOPED_TRACE(qPrintable(type));
        EXPECT_TRUE(targets.contains(type.toLatin1()));
        EXPECT_EQ(readClipboard(type), *item.data(type));
    }
    EXPECT_EQ(readClipboard(u"image/png"_s), *capture.pngData) << "the screenshot's bytes unchanged";
    store.stop();
}

}  // namespace
