/*
 * Drives ShotDropHostingView with drag-enter, drag-move, drop and drag-leave events sent straight
 * to the widget. It checks what each event does to the capture store the view was configured with:
 * which MIME types the view registers, when a hover expands the notch to the shelf and sets the
 * drop-targeted flag, when a drag or drop is refused, how often the drag source is read, and how a
 * failed snapshot is reported. Most tests use the fixture's fake importer; the file-drop tests
 * attach a real import service over the fixture's scheduler.
 */
#include "Stores/CaptureStoreFixture.h"

#include "Fakes/FakeTextRecognizing.h"
#include "Platform/Linux/LibheifDecoder.h"
#include "Platform/Linux/PosixLocalFileSystem.h"
#include "Services/CaptureImportAdapter.h"
#include "Services/CaptureImportService.h"
#include "Windows/ShotDropHostingView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

class ShotDropHostingViewTest : public CaptureStoreTest {
protected:
    void SetUp() override { attach(); }
    // Rebuilds the store, optionally around the given importer, and points the host at it. SetUp
    // runs it with the fixture's default, and the file tests call it again to swap in a real
    // importer.
    void attach(CaptureImporting* otherImporter = nullptr)
    {
        makeStore(otherImporter);
        host.configureDropTarget(store.get());
        host.resize(226, 32);
    }

    // Sends enter, then move; returns the action the move settled on (IgnoreAction when refused).
    Qt::DropAction hover(const QMimeData& data)
    {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&host, &enter);
        // A refused enter ends the drag here, just as Qt sends no moves to a widget that refused
        // the enter.
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDragMoveEvent move(QPoint(12, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&host, &move);
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    }
    bool drop(const QMimeData& data)
    {
        QDropEvent event(QPointF(12, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&host, &event);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QApplication::sendEvent(&host, &event);
    }

    ShotDropHostingView host{new QWidget};
};

TEST_F(ShotDropHostingViewTest, RegistersTheCardTypeFirstThenTheImportTypes)
{
    const QStringList& types = ShotDropHostingView::registeredTypes();
    ASSERT_FALSE(types.isEmpty());
    EXPECT_EQ(types.first(), PasteboardType::captureID);
    EXPECT_EQ(types.mid(1), CaptureImportService::readableTypes());
    EXPECT_TRUE(host.acceptDrops());
}

TEST_F(ShotDropHostingViewTest, AcceptableDragOpensTheShelfWhileInTheAir)
{
    // The test starts on the settings page and collapsed, so the hover must both expand the notch
    // and switch it to the shelf.
    store->showCaptureSettings();
    store->collapse();
    QMimeData image;
    image.setData(u"image/png"_s, png());
    EXPECT_EQ(hover(image), Qt::CopyAction);
    EXPECT_TRUE(store->isExpanded());
    EXPECT_EQ(store->page(), NotchPage::shelf);
    EXPECT_TRUE(store->isDropTargeted());

    // Leaving clears only the targeting flag; the shelf stays open.
    leave();
    EXPECT_FALSE(store->isDropTargeted());
    EXPECT_TRUE(store->isExpanded());
}

TEST_F(ShotDropHostingViewTest, UnregisteredTypeNeverReachesTheStore)
{
    QMimeData other;
    other.setData(u"application/x-something-else"_s, "bytes");
    EXPECT_EQ(hover(other), Qt::IgnoreAction);
    EXPECT_FALSE(store->isExpanded());
    EXPECT_FALSE(store->isDropTargeted());
}

TEST_F(ShotDropHostingViewTest, DragWhileImportingIsRefusedAndChangesNothing)
{
    // Calling receiveDrop on the store directly makes isImporting hold during the hover and drop
    // that follow.
    ASSERT_TRUE(store->receiveDrop(*textDrop()));  // an import now runs
    store->collapse();
    EXPECT_EQ(hover(*textDrop()), Qt::IgnoreAction);
    EXPECT_FALSE(store->isExpanded());
    EXPECT_FALSE(drop(*textDrop()));
}

TEST_F(ShotDropHostingViewTest, DroppingTextStartsAnImportAndClearsTheFlag)
{
    const auto text = textDrop();
    EXPECT_EQ(hover(*text), Qt::CopyAction);
    EXPECT_TRUE(drop(*text));
    EXPECT_TRUE(store->isImporting());
    EXPECT_FALSE(store->isDropTargeted());
}

TEST_F(ShotDropHostingViewTest, EightFilesAtOnceReachTheImport)
{
    QTemporaryDir dir;
    QList<QUrl> urls;
    for (int i = 0; i < 8; ++i) {
        const QString path = dir.filePath(u"shot%1.png"_s.arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png());
        urls << QUrl::fromLocalFile(path);
    }
    FakeTextRecognizing recognizer(scheduler);
    LibheifDecoder heif;
    CaptureImportService service(scheduler, recognizer, heif, std::make_shared<PosixLocalFileSystem>());
    CaptureImportAdapter realImporter(service);
    attach(&realImporter);
    QMimeData files;
    files.setUrls(urls);
    EXPECT_EQ(hover(files), Qt::CopyAction);
    EXPECT_TRUE(drop(files));
    // Runs queued work until the import ends, blocking in waitForWork when nothing is queued, for
    // at most 100 rounds so a stuck import cannot hang the test.
    for (int i = 0; i < 100 && store->isImporting(); ++i) {
        if (scheduler.pendingCount() == 0)
            scheduler.waitForWork();
        scheduler.runUntilIdle();
    }
    ASSERT_EQ(store->captures().size(), 1u);  // the first image of the drop
    store.reset();  // before the importer it uses
}

TEST_F(ShotDropHostingViewTest, ADragIsReadOnceAndJudgedAgainOnEveryMove)
{
    // A source that counts what is read from it, as a slow peer would make each read cost.
    class CountingMimeData final : public QMimeData {
    public:
        // Counts reads per MIME format, keyed by the format string that retrieveData is asked for.
        mutable QHash<QString, int> reads;

    protected:
        QVariant retrieveData(const QString& format, QMetaType type) const override
        {
            ++reads[format];
            return QMimeData::retrieveData(format, type);
        }
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(u"shot.png"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png());
    file.close();
    FakeTextRecognizing recognizer(scheduler);
    LibheifDecoder heif;
    CaptureImportService service(scheduler, recognizer, heif, std::make_shared<PosixLocalFileSystem>());
    CaptureImportAdapter realImporter(service);
    attach(&realImporter);
    CountingMimeData files;
    files.setUrls({QUrl::fromLocalFile(path)});

    EXPECT_EQ(hover(files), Qt::CopyAction);
    for (int i = 0; i < 10; ++i) {
        QDragMoveEvent move(QPoint(12 + i, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&host, &move);
        EXPECT_TRUE(move.isAccepted());
    }
    EXPECT_EQ(files.reads.value(u"text/uri-list"_s), 1) << "read when the drag entered, not on each move";

    // The store's state is judged on every move: an import started meanwhile refuses the drag.
    ASSERT_TRUE(store->receiveDrop(*textDrop()));
    QDragMoveEvent refused(QPoint(30, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&host, &refused);
    // The import started meanwhile refuses the move even though this drag was accepted before, and
    // deciding so does not read the uri-list again.
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(files.reads.value(u"text/uri-list"_s), 1);
    leave();

    // The next drag reads its source again.
    runUntil([this] { return !store->isImporting(); });
    ASSERT_FALSE(store->isImporting());
    EXPECT_EQ(hover(files), Qt::CopyAction);
    // A fresh enter reads the source again, which brings the count to 2.
    EXPECT_EQ(files.reads.value(u"text/uri-list"_s), 2);
    leave();
    store.reset();  // before the importer it uses
}

TEST_F(ShotDropHostingViewTest, UnreadableDropAnswersFalseWithASentence)
{
    // The fake importer fails the snapshot, yet the hover still accepts, so the failure surfaces
    // only at the drop.
    importer.snapshotError = CaptureImportError::unavailableLocalFile;
    const auto text = textDrop();
    EXPECT_EQ(hover(*text), Qt::CopyAction);
    EXPECT_FALSE(drop(*text));
    EXPECT_FALSE(store->isDropTargeted());
    // The failure leaves a status notice and keeps the notch expanded.
    ASSERT_TRUE(store->statusNotice());
    EXPECT_TRUE(store->isExpanded());
}

TEST_F(ShotDropHostingViewTest, WithTheStoreGoneEveryCallbackRefuses)
{
    // With the store destroyed, enter, move and drop all still reach the host, and the test
    // expects each to refuse. Leave is sent last with nothing to check.
    store.reset();
    const auto text = textDrop();
    EXPECT_EQ(hover(*text), Qt::IgnoreAction);
    EXPECT_FALSE(drop(*text));
    leave();
}

}  // namespace
