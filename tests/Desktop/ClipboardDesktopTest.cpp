// The X11 clipboard as other programs see it: xclip reads every flavour of a rich shot and of a batch,
// byte for byte, and a copy made by another program moves our change count; the end of a program that held
// the clipboard before us, heard of only after our copy, does not.
#include "DesktopSupport.h"
#include "Fakes/RtfReader.h"
#include "Platform/Linux/QtClipboardPasteboard.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/PasteboardType.h"
#include "Services/CaptureClipboardService.h"

#include <QAbstractNativeEventFilter>
#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>


#include <memory>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;
namespace Type = corvalume::PasteboardType;

namespace {

QByteArray screenshotPng(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    for (int x = 0; x < width; x += 37)
        painter.drawLine(x, 0, width - x, height);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

CaptureResult shot(std::optional<QByteArray> png, QString title)
{
    CaptureResult c;
    c.appName = u"Editor"_s;
    c.windowTitle = std::move(title);
    c.accessibilityText = u"First line\r\nSecond line \u00e9\u0301 \U0001F600\n{\\rtf1 not a command}"_s;
    c.pngData = std::move(png);
    return c;
}

// Every flavour of `item` comes back from another program byte for byte, under its MIME type.
void expectOthersSee(const PasteboardItem& item)
{
    const QByteArrayList targets = readClipboard(u"TARGETS"_s).split('\n');
    for (const QString& type : item.types()) {
        SCOPED_TRACE(qPrintable(type));
        EXPECT_TRUE(targets.contains(type.toLatin1()));
        EXPECT_EQ(readClipboard(type), *item.data(type));
    }
    EXPECT_TRUE(targets.contains("UTF8_STRING")) << "plain text is offered under the usual X11 names too";
    EXPECT_EQ(readClipboard(u"UTF8_STRING"_s), *item.data(Type::plainText));
}

// Counts the notices about the CLIPBOARD selection that the application's own connection has handed to Qt.
class NoticesHandled final : public QAbstractNativeEventFilter {
public:
    NoticesHandled(quint8 eventCode, quint32 clipboard) : m_eventCode(eventCode), m_clipboard(clipboard)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~NoticesHandled() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    int count() const { return m_count; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (eventType == "xcb_generic_event_t" && (event->response_type & 0x7f) == m_eventCode
            && reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event)->selection == m_clipboard)
            ++m_count;
        return false;
    }

private:
    quint8 m_eventCode;
    quint32 m_clipboard;
    int m_count = 0;
};

TEST(ClipboardDesktop, OtherProgramsReadEveryFlavourOfARichShotAndABatch)
{
    QtClipboardPasteboard pasteboard;
    QStringList fetched;
    pasteboard.onRequest = [&](const PasteboardRequest& request) {
        if (request.served)
            fetched << request.type;
    };

    const CaptureResult rich = shot(screenshotPng(1440, 900, Qt::darkBlue), u"Report <draft> & \"final\""_s);
    const PasteboardItem richItem = CaptureClipboardService::makeItem(rich);
    ASSERT_EQ(richItem.types(), (QStringList{Type::rtf, Type::html, Type::png, Type::tiff, Type::plainText}));
    const qint64 count = pasteboard.clearContents();
    ASSERT_TRUE(pasteboard.write(richItem));

    expectOthersSee(richItem);
    EXPECT_EQ(readClipboard(u"image/png"_s), *rich.pngData) << "the screenshot reaches others unchanged";
    EXPECT_EQ(QString::fromUtf8(readClipboard(u"text/plain"_s)), rich.contextText());
    const auto rtf = RtfReading::read(readClipboard(u"text/rtf"_s));
    ASSERT_TRUE(rtf.has_value());
    EXPECT_TRUE(rtf->balanced);
    ASSERT_EQ(rtf->pictures.size(), 1u);
    EXPECT_EQ(rtf->pictures[0].data, *rich.pngData);
    EXPECT_TRUE(rtf->pictures[0].controlWords.contains(u"picwgoal12800"_s));  // 640 points wide
    EXPECT_TRUE(rtf->pictures[0].controlWords.contains(u"pichgoal8000"_s));   // 400 points high
    EXPECT_EQ(rtf->text, u"\n\n"_s + QString(rich.contextText()).replace(u"\r\n"_s, u"\n"_s));

    EXPECT_EQ(pasteboard.changeCount(), count) << "our own write, and others reading it, change nothing";
    EXPECT_TRUE(waitFor([&] { return fetched.contains(Type::png); }, bound::reaction));
    EXPECT_TRUE(fetched.contains(Type::rtf));

    const CaptureResult second = shot(screenshotPng(800, 600, Qt::darkRed), u"Second"_s);
    const CaptureResult third = shot(std::nullopt, u"Third"_s);
    const CaptureBatch batch({rich, second, third}, BatchContextStyle::compact);
    const PasteboardItem batchItem = CaptureClipboardService::makeItem(batch);
    ASSERT_EQ(batchItem.types(), (QStringList{Type::rtf, Type::html, Type::plainText, Type::batchIdentity}));
    pasteboard.clearContents();
    ASSERT_TRUE(pasteboard.write(batchItem));

    expectOthersSee(batchItem);
    const auto batchRtf = RtfReading::read(readClipboard(u"text/rtf"_s));
    ASSERT_TRUE(batchRtf.has_value());
    ASSERT_EQ(batchRtf->pictures.size(), 2u);
    EXPECT_EQ(batchRtf->pictures[0].data, *rich.pngData);
    EXPECT_EQ(batchRtf->pictures[1].data, *second.pngData);
    EXPECT_EQ(QString::fromLatin1(readClipboard(Type::batchIdentity)), CaptureClipboardService::batchIdentifier(batch));
    EXPECT_TRUE(CaptureClipboardService::matchesBatchIdentity(pasteboard, batch));
}

TEST(ClipboardDesktop, ACopyByAnotherProgramMovesTheChangeCount)
{
    QtClipboardPasteboard pasteboard;
    pasteboard.clearContents();
    ASSERT_TRUE(pasteboard.write(PasteboardItem({{Type::plainText, "ours"}})));
    const qint64 ours = pasteboard.changeCount();

    // xclip in the foreground owns the clipboard until someone else takes it.
    QProcess other;
    other.start(u"xclip"_s, {u"-quiet"_s, u"-selection"_s, u"clipboard"_s, u"-i"_s});
    ASSERT_TRUE(other.waitForStarted(bound::ms(bound::processStarts)));
    other.write("theirs \xc3\xa9");
    other.closeWriteChannel();
    EXPECT_TRUE(waitFor([&] { return pasteboard.changeCount() > ours; }, bound::reaction));
    EXPECT_EQ(pasteboard.changeCount(), ours + 1);
    EXPECT_EQ(pasteboard.string(Type::plainText), u"theirs \u00e9"_s);
    EXPECT_EQ(pasteboard.itemCount(), 1);

    // Taking the clipboard back ends xclip.
    const qint64 cleared = pasteboard.clearContents();
    EXPECT_EQ(cleared, ours + 2);
    EXPECT_TRUE(waitFor([&] { return other.state() == QProcess::NotRunning; }, bound::processEnds));
    if (other.state() != QProcess::NotRunning) {
        other.kill();
        other.waitForFinished(2000);
    }
    EXPECT_EQ(pasteboard.changeCount(), cleared);
    EXPECT_EQ(pasteboard.itemCount(), 0);
}

// A program that held the clipboard before us ends, its window or its connection, right as we copy: the
// server's notice of it reaches the application's event loop only after our copy has taken the clipboard,
// with our item still on it. That is no change of hands.
TEST(ClipboardDesktop, TheEndOfAnEarlierOwnerHeardOfAfterOurCopyLeavesTheChangeCount)
{
    struct Ending {
        const char* name;
        bool closesItsConnection;  // otherwise its window is destroyed
        quint8 notice;
    };
    const Ending endings[] = {
        {"its window destroyed", false, XCB_XFIXES_SELECTION_EVENT_SELECTION_WINDOW_DESTROY},
        {"its connection closed", true, XCB_XFIXES_SELECTION_EVENT_SELECTION_CLIENT_CLOSE},
    };
    QtClipboardPasteboard pasteboard;
    SelectionNotices notices("CLIPBOARD");
    ASSERT_TRUE(notices.isValid());
    NoticesHandled handled(notices.eventCode(), notices.selection());
    const PasteboardItem ours({{Type::plainText, "ours"}});
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        // The other program takes the clipboard, and the application hears of it.
        auto other = std::make_unique<XcbConnection>();
        ASSERT_TRUE(other->isValid());
        xcb_connection_t* o = other->get();
        const xcb_window_t window = xcb_generate_id(o);
        xcb_create_window(o, XCB_COPY_FROM_PARENT, window, other->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(o, window, other->atom("CLIPBOARD"), XCB_CURRENT_TIME);
        other->flush();
        const qint64 before = pasteboard.changeCount();
        ASSERT_TRUE(waitFor([&] { return pasteboard.changeCount() == before + 1; }, bound::reaction))
            << "the other program's copy moves the count";

        // It ends while it holds the clipboard; the application's event loop does not run until our copy is made.
        if (ending.closesItsConnection) {
            other.reset();
        } else {
            xcb_destroy_window(o, window);
            other->flush();
        }
        ASSERT_TRUE(notices.waitFor(ending.notice)) << "the server tells of the end";
        const int handledBefore = handled.count();
        const qint64 cleared = pasteboard.clearContents();
        ASSERT_TRUE(pasteboard.write(ours));
        ASSERT_TRUE(notices.waitFor(XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER)) << "the server tells of our copy";

        // The application hears of the end, then of our copy.
        ASSERT_TRUE(waitFor([&] { return handled.count() >= handledBefore + 2; }, bound::reaction));
        EXPECT_EQ(pasteboard.changeCount(), cleared) << "our item is still on the clipboard";
        EXPECT_EQ(pasteboard.string(Type::plainText), u"ours"_s);
        EXPECT_EQ(readClipboard(Type::plainText), "ours");
    }
}

}  // namespace
