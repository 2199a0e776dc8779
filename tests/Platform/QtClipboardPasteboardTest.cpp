// The clipboard adapter against Qt's in-process clipboard (the offscreen platform); the X11 side is
// covered by the desktop tests.
#include "Platform/Linux/QtClipboardPasteboard.h"
#include "Platform/PasteboardType.h"

#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

PasteboardItem sampleItem()
{
    PasteboardItem item;
    item.setData(PasteboardType::html, "<p>x</p>");
    item.setData(PasteboardType::png, QByteArray("\x89PNG\r\n\x1a\n\0\xff", 10));
    item.setString(PasteboardType::plainText, u"x"_s);
    item.setString(PasteboardType::batchIdentity, QString(64, u'a'));
    return item;
}

TEST(QtClipboardPasteboard, WritesFlavoursInOrderAndReadsThemBack)
{
    QtClipboardPasteboard pasteboard;
    const PasteboardItem item = sampleItem();
    pasteboard.clearContents();
    EXPECT_EQ(pasteboard.itemCount(), 0);
    ASSERT_TRUE(pasteboard.write(item));
    EXPECT_EQ(pasteboard.itemCount(), 1);
    EXPECT_EQ(pasteboard.types(), item.types());
    EXPECT_EQ(pasteboard.currentItem(), item);
    EXPECT_FALSE(pasteboard.data(PasteboardType::tiff).has_value());
}

TEST(QtClipboardPasteboard, CountsOwnChangesAndOtherOwners)
{
    QtClipboardPasteboard pasteboard;
    const qint64 cleared = pasteboard.clearContents();
    EXPECT_EQ(pasteboard.changeCount(), cleared);
    ASSERT_TRUE(pasteboard.write(sampleItem()));
    EXPECT_EQ(pasteboard.changeCount(), cleared);
    ASSERT_TRUE(pasteboard.write(sampleItem()));
    EXPECT_EQ(pasteboard.changeCount(), cleared + 1);

    // Someone else sets the clipboard (here: the application's clipboard used directly).
    QGuiApplication::clipboard()->setText(u"someone else"_s);
    EXPECT_EQ(pasteboard.changeCount(), cleared + 2);
    EXPECT_EQ(pasteboard.string(PasteboardType::plainText), u"someone else"_s);

    EXPECT_EQ(pasteboard.clearContents(), cleared + 3);
}

TEST(QtClipboardPasteboard, OwnReadsAreNotReportedAsFetches)
{
    QtClipboardPasteboard pasteboard;
    QStringList fetched;
    pasteboard.onRequest = [&](const PasteboardRequest& request) {
        if (request.served)
            fetched << request.type;
    };
    pasteboard.clearContents();
    ASSERT_TRUE(pasteboard.write(sampleItem()));
    pasteboard.currentItem();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fetched.isEmpty());

    // A read through the application's clipboard stands for another program's request.
    QGuiApplication::clipboard()->mimeData()->data(PasteboardType::png);
    QCoreApplication::processEvents();
    EXPECT_EQ(fetched, QStringList{PasteboardType::png});
}

}  // namespace

namespace {

// Every change of the selection's owner makes some programs read the flavours again: a clear followed by a
// write is one change; a clear that no write follows empties the clipboard once the event loop runs.
TEST(QtClipboardPasteboard, AClearFollowedByAWriteChangesTheClipboardOnce)
{
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.write(sampleItem()));
    int changes = 0;
    const QMetaObject::Connection counting = QObject::connect(
        QGuiApplication::clipboard(), &QClipboard::changed, [&](QClipboard::Mode mode) { changes += mode == QClipboard::Clipboard; });
    pasteboard.clearContents();
    ASSERT_TRUE(pasteboard.write(PasteboardItem({{PasteboardType::plainText, "text"}})));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{PasteboardType::plainText});

    changes = 0;
    const qint64 cleared = pasteboard.clearContents();
    EXPECT_EQ(pasteboard.itemCount(), 0) << "a cleared pasteboard reads empty at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->formats().isEmpty());
    EXPECT_EQ(pasteboard.changeCount(), cleared);
    QObject::disconnect(counting);
}

}  // namespace
