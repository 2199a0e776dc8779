// The store wired to the real capture pieces of the virtual desktop: a capture request for the fixture
// application's window ends with the capture on the shelf, and copying it puts the rich item on the X11
// clipboard, where another program reads it.
#include "DesktopSupport.h"

#include "Services/CaptureClipboardService.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

const QString storeFixtureTitle = u"Store Fixture"_s;

// The store over every real service of the desktop.
struct StoreDesktop {
    std::unique_ptr<AppServices> services = realServices();
    AccessibilityReader& reader = services->reader;
    CaptureStore store{services->storeServices()};
};

TEST(CaptureStoreDesktop, ACaptureOfARealWindowLandsOnTheShelfAndCopiesToTheClipboard)
{
    PeerProcess app(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, storeFixtureTitle});
    const auto window = app.waitForWindow();
    ASSERT_TRUE(window && activateWindow(*window));

    StoreDesktop desktop;
    CaptureStore& store = desktop.store;
    // The application's tree is on the accessibility bus a moment after its window shows.
    ASSERT_TRUE(waitFor([&] { return desktop.reader.snapshotFocusedWindow(qint32(app.pid())).has_value(); },
                        bound::accessibleAnswers));
    QStringList cards;
    store.onPresentCard = [&](const CaptureResult& capture) { cards << capture.windowTitle; };

    store.start();
    ASSERT_TRUE(store.lastExternalTarget());
    ASSERT_EQ(store.lastExternalTarget()->pid, app.pid());
    store.captureFrontmost();
    ASSERT_TRUE(store.isCapturing()) << (store.statusMessage() ? store.statusMessage()->toStdString() : "");
    ASSERT_TRUE(waitFor([&] { return !store.captures().empty(); }, bound::reaction))
        << (store.statusMessage() ? store.statusMessage()->toStdString() : "no status");

    const CaptureResult capture = store.captures().front();
    EXPECT_EQ(capture.windowID, window);
    EXPECT_EQ(capture.bundleIdentifier, u"corvalume_fixture_app"_s);
    EXPECT_EQ(capture.windowTitle, storeFixtureTitle);
    EXPECT_GT(capture.elementCount(), 5);
    EXPECT_TRUE(capture.accessibilityText.contains(u"Search the fixture"_s)) << capture.accessibilityText.toStdString();
    ASSERT_TRUE(capture.pngData);
    EXPECT_FALSE(QImage::fromData(*capture.pngData, "PNG").isNull());
    EXPECT_EQ(cards.size(), 2) << "the screenshot's card, then the completed capture's";
    EXPECT_FALSE(store.pendingCapture());
    EXPECT_TRUE(store.isExpanded());
    EXPECT_EQ(store.statusMessage(), u"Captured corvalume_fixture_app · %1 accessibility elements"_s.arg(capture.elementCount()));

    ASSERT_TRUE(store.copyCapture(capture.id));
    // The rich item is made on a worker; the copy completes when it arrives.
    ASSERT_TRUE(waitFor([&] { return !store.isCopyWaiting(); }, bound::reaction));
    EXPECT_EQ(store.statusMessage(), u"corvalume_fixture_app shot copied."_s);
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
