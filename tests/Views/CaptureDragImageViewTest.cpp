/*
 * Exercises the capture's drag image view in a 244 by 128 window of its own, with the test
 * standing in for the drag through the view's runDrag hook. A press followed by a move of at least
 * 3 points starts a drag: the view reports began, runs the drag, then reports accepted or refused
 * from the drop action runDrag returns. The drag carries the capture id, plain text and, when
 * there is one, the PNG. A press made while dragging is disabled is not kept, and a small
 * screenshot is enlarged to fit the area.
 */
#include "Views/CaptureDragImageView.h"

#include "Platform/PasteboardType.h"
#include "Presentation/CaptureCardPasteboard.h"

#include <QBuffer>
#include <QDrag>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Encodes a solid red image of the given size as PNG bytes, so the view has a real screenshot to
// decode.
QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The view in a window of its own, with the drag played by the test: it records what the drag carries
// and answers with `answer`.
struct Harness {
    explicit Harness(std::optional<QByteArray> png)
    {
        capture.appName = u"Notes"_s;
        capture.pngData = std::move(png);
        view.resize(244, 128);
        // The view is given a decoded image only when there is PNG data, and a null QImage
        // otherwise.
        view.setCapture(capture, capture.pngData ? QImage::fromData(*capture.pngData) : QImage());
        view.onDragBegan = [this] { events << u"began"_s; };
        view.onDragEnded = [this](bool accepted) { events << (accepted ? u"accepted"_s : u"refused"_s); };
        // runDrag replaces the real drag loop. It records what the view put on the drag, checks
        // that the view counts itself as dragging meanwhile, and returns answer as the drop
        // result.
        view.runDrag = [this](QDrag& drag) {
            events << u"drag"_s;
            formats = drag.mimeData()->formats();
            this->png = drag.mimeData()->data(PasteboardType::png);
            id = QString::fromUtf8(drag.mimeData()->data(PasteboardType::captureID));
            pixmapSize = drag.pixmap().deviceIndependentSize();
            hotSpot = drag.hotSpot();
            EXPECT_TRUE(view.isDragging());
            return answer;
        };
        view.show();
    }

    void pressAndMove(QPoint from, QPoint to)
    {
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        QTest::mouseMove(&view, to);
    }

    CaptureResult capture;
    CaptureDragImageView view;
    // CopyAction is reported as accepted; IgnoreAction, set in one test below, is reported as
    // refused.
    Qt::DropAction answer = Qt::CopyAction;
    QStringList events;
    QStringList formats;
    QByteArray png;
    QString id;
    QSizeF pixmapSize;
    QPoint hotSpot;
};

TEST(CaptureDragImageView, MoveOfThreePointsStartsTheDrag)
{
    struct Case {
        const char* name;
        QPoint to;
        bool starts;
    };
    // From a press at (100, 60), a 2-point move stays below the threshold, exactly 3 points starts
    // the drag, and a (3, 3) diagonal starts it too.
    const std::vector<Case> cases = {
        {"2 points", {102, 60}, false},
        {"exactly 3 points", {103, 60}, true},
        {"diagonal past 3", {103, 63}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(pngOf({400, 100}));
        h.pressAndMove({100, 60}, c.to);
        EXPECT_EQ(h.events, c.starts ? QStringList({u"began"_s, u"drag"_s, u"accepted"_s}) : QStringList());
        // In every case the view is no longer dragging once runDrag has returned.
        EXPECT_FALSE(h.view.isDragging());
    }
}

TEST(CaptureDragImageView, DragCarriesIdTextAndPngInOrder)
{
    const QByteArray png = pngOf({400, 100});
    Harness h(png);
    h.answer = Qt::IgnoreAction;
    h.pressAndMove({100, 60}, {110, 60});
    EXPECT_EQ(h.formats, QStringList({PasteboardType::captureID, PasteboardType::plainText, PasteboardType::png}));
    EXPECT_EQ(h.png, png);
    EXPECT_EQ(QUuid::fromString(h.id), h.capture.id);
    // A 400 by 100 screenshot fitted to 244 wide is 61 tall and starts 33.5 down the 128-tall
    // area; the pixmap covers only that band, and the hot spot takes 33 off the press's y.
    EXPECT_EQ(h.pixmapSize, QSizeF(244, 61)) << "the drag image covers the screenshot where it lies";
    EXPECT_EQ(h.hotSpot, QPoint(100, 60 - 33));
    EXPECT_EQ(h.events, QStringList({u"began"_s, u"drag"_s, u"refused"_s}));

    Harness text(std::nullopt);
    text.pressAndMove({10, 10}, {20, 10});
    // Without a PNG, the drag carries only the id and the text, and the pixmap covers the whole
    // 244 by 128 area.
    EXPECT_EQ(text.formats, QStringList({PasteboardType::captureID, PasteboardType::plainText}));
    EXPECT_EQ(text.pixmapSize, QSizeF(244, 128)) << "the symbol stands in at the whole area";
}

TEST(CaptureDragImageView, PressWhileDisabledNeverStartsADrag)
{
    Harness h(pngOf({40, 40}));
    h.view.setDragEnabled(false);
    QTest::mousePress(&h.view, Qt::LeftButton, {}, {50, 50});
    h.view.setDragEnabled(true);
    QTest::mouseMove(&h.view, {70, 50});
    // The press made while disabled is dropped, so re-enabling and moving starts nothing; a fresh
    // press after the release starts a drag with its three events.
    EXPECT_TRUE(h.events.isEmpty()) << "the press made while capturing is not kept";
    QTest::mouseRelease(&h.view, Qt::LeftButton, {}, {70, 50});
    h.pressAndMove({50, 50}, {70, 50});
    EXPECT_EQ(h.events.size(), 3);
}

TEST(CaptureDragImageView, ReleaseBeforeTheThresholdLeavesItIdle)
{
    Harness h(pngOf({40, 40}));
    QTest::mousePress(&h.view, Qt::LeftButton, {}, {50, 50});
    // Releasing after a 1-point move ends the press, so a later move with no button held starts
    // nothing.
    QTest::mouseRelease(&h.view, Qt::LeftButton, {}, {51, 50});
    QTest::mouseMove(&h.view, {80, 50});
    EXPECT_TRUE(h.events.isEmpty());
}

TEST(CaptureDragImageView, SmallScreenshotIsEnlargedToFit)
{
    Harness h(pngOf({20, 10}));
    // A 20 by 10 image scales by 12.2 to 244 by 122 and is centred at y 3 of 128; undecodable
    // bytes fit the whole area.
    EXPECT_EQ(h.view.fittedRect(), QRectF(0, 3, 244, 122));
    Harness bad(QByteArray("not a png"));
    EXPECT_EQ(bad.view.fittedRect(), QRectF(0, 0, 244, 128));
}

}  // namespace
