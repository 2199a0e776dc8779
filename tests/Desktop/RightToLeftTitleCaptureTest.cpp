// Chromium windows showing pages titled right to left, in Arabic and in Hebrew, captured as a user
// captures them (ShortcutCapture): Chromium wraps such a title in bidirectional marks and embeddings in its
// window's name, and not in its accessible name. Each window is captured with its screenshot and with the
// page's title as the user reads it.
#include "DesktopSupport.h"
#include "ShortcutCapture.h"

#include "Support/UnicodeText.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

TEST(RightToLeftTitleCapture, ChromiumPagesTitledInArabicAndHebrew)
{
    const QString chromium = u"/usr/bin/chromium"_s;
    ASSERT_TRUE(QFile::exists(chromium)) << "chromium is not installed";
    ShortcutCapture capture;
    ASSERT_TRUE(capture.isReady()) << "the capture shortcut is free on the test desktop";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    struct Page {
        QString file, title, sentence;
        quint32 window = 0;
    };
    Page pages[] = {
        {u"arabic.html"_s, u"مرحبا بالعالم"_s, u"Words of the Arabic page."_s},
        {u"hebrew.html"_s, u"שלום עולם"_s, u"Words of the Hebrew page."_s},
    };
    for (const Page& page : pages) {
        ASSERT_TRUE(writeFile(dir.filePath(page.file),
                              u"<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                              u"<body><p>%2</p></body></html>"_s.arg(page.title, page.sentence)
                                  .toUtf8()));
    }
    const auto url = [&](const Page& page) { return QUrl::fromLocalFile(dir.filePath(page.file)).toString(); };

    // One window a page: the second opened by asking the running browser.
    const QStringList options = chromiumOptions(dir.filePath(u"profile"_s));
    PeerProcess launcher(chromium, options + QStringList{url(pages[0])});
    const std::optional<quint32> first = windowOfDescendant(launcher.pid());
    ASSERT_TRUE(first);
    const qint64 browserPid = windowPid(*first);
    const ProcessHandle browserProcess(browserPid);
    const auto stopBrowser = qScopeGuard([&browserProcess] { endProcess(browserProcess); });
    {
        PeerProcess remote(chromium, options + QStringList{u"--new-window"_s, url(pages[1])});
        ASSERT_TRUE(remote.process().waitForFinished(bound::ms(bound::processEnds)));
    }
    for (Page& page : pages) {
        const std::vector<quint32> windows = waitForWindows(browserPid, page.title, 1, bound::windowShows);
        ASSERT_EQ(windows.size(), 1u) << page.title.toStdString();
        page.window = windows.front();
        // The premise: the window's name carries marks around the title that the page does not have.
        EXPECT_NE(windowName(page.window), text::withoutFormatCharacters(windowName(page.window)))
            << "Chromium wraps the right-to-left title in format characters";
    }

    for (const Page& page : pages) {
        SCOPED_TRACE(page.title.toStdString());
        ASSERT_TRUE(capture.activateShowing(page.window, page.sentence));
        const std::optional<CaptureResult> result = capture.press();
        ASSERT_TRUE(result) << "the capture failed";
        const std::string failure = describeCapture(*result).toStdString();
        EXPECT_EQ(result->windowID, std::optional<quint32>(page.window)) << failure;
        ASSERT_TRUE(result->pngData) << failure;
        EXPECT_EQ(QImage::fromData(*result->pngData, "PNG").size(), visibleArea(page.window).size()) << failure;
        EXPECT_TRUE(result->windowTitle.startsWith(page.title)) << result->windowTitle.toStdString();
        EXPECT_TRUE(result->accessibilityText.contains(page.sentence)) << failure;
    }
}
