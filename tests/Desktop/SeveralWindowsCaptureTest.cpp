// Captures of applications with several windows, taken as a user takes them:
// the window is activated, the capture shortcut is held for a moment, and the
// capture runs on the window manager's active application while the shortcut's
// own key grab takes the focus from the window and gives it back. LibreOffice
// Writer with three documents (not maximized, at different places) and Firefox
// ESR with two windows of three local pages each: every capture holds its own
// document's, or its visible tab's, accessibility text, and nothing of the
// other documents or of the hidden tabs.
#include "DesktopSupport.h"
#include "ShortcutCapture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QUrl>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The capture is of `window` and its accessibility text holds each of `own` and none of `others`.
void expectTextOf(const CaptureResult& result, quint32 window, const QStringList& own, const QStringList& others)
{
    const std::string failure = describeCapture(result).toStdString();
    EXPECT_EQ(result.windowID, std::optional<quint32>(window)) << failure;
    for (const QString& text : own) {
        EXPECT_TRUE(result.accessibilityText.contains(text)) << text.toStdString() << "\n" << failure;
    }
    for (const QString& text : others) {
        EXPECT_FALSE(result.accessibilityText.contains(text)) << text.toStdString() << "\n" << failure;
    }
}

// A Writer document that says `sentence`.
QByteArray writerDocument(const QString& sentence)
{
    return uR"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text><text:p>%1</text:p></office:text></office:body>
</office:document>
)"_s.arg(sentence)
        .toUtf8();
}

// A page that says `sentence` at the top and `bottom` far below, out of view.
QByteArray page(const QString& title, const QString& sentence, const QString& bottom)
{
    QString body = u"<h1>%1</h1><p>%2</p>"_s.arg(title, sentence);
    for (int i = 1; i <= 120; ++i)
        body += u"<p>Filler line %1.</p>"_s.arg(i);
    body += u"<p>%1</p>"_s.arg(bottom);
    return u"<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body>%2</body></html>"_s
        .arg(title, body)
        .toUtf8();
}

}  // namespace

TEST(SeveralWindowsCapture, EachWriterDocumentWindowGivesItsOwnText)
{
    const QString office = u"/usr/lib/libreoffice/program/soffice"_s;
    ASSERT_TRUE(QFile::exists(office)) << "libreoffice-writer is not installed";
    ShortcutCapture capture;
    ASSERT_TRUE(capture.isReady()) << "the capture shortcut is free on the test desktop";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::map<QString, QString> sentences = {
        {u"apples"_s, u"The apple document counts forty crates."_s},
        {u"pears"_s, u"The pear document waits for the frost."_s},
        {u"plums"_s, u"The plum document closes the season."_s},
    };
    QStringList documents;
    for (const auto& [name, sentence] : sentences) {
        documents << dir.filePath(name + u".fodt"_s);
        ASSERT_TRUE(writeFile(documents.back(), writerDocument(sentence)));
    }

    // One office process shows the three documents, each in a window of its own.
    PeerProcess launcher(office,
                         QStringList{u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--norestore"_s,
                                     u"--nologo"_s, u"--nolockcheck"_s, u"--writer"_s}
                             + documents,
                         {u"SAL_USE_VCLPLUGIN=gtk3"_s});
    const std::optional<quint32> first = windowOfDescendant(launcher.pid(), 90s);
    ASSERT_TRUE(first);
    const qint64 officePid = windowPid(*first);
    const ProcessHandle officeProcess(officePid);
    const auto stopOffice = qScopeGuard([&officeProcess] { officeProcess.signal(SIGKILL); });
    const std::vector<quint32> windows = waitForWindows(officePid, u".fodt"_s, 3, bound::windowShows);
    ASSERT_EQ(windows.size(), 3u);

    // Not maximized, each at a place of its own, overlapping.
    for (size_t i = 0; i < windows.size(); ++i) {
        const QString id = QString::number(windows[i]);
        runTool(u"wmctrl"_s, {u"-i"_s, u"-r"_s, id, u"-b"_s, u"remove,maximized_vert,maximized_horz"_s});
        runTool(u"xdotool"_s, {u"windowsize"_s, id, u"700"_s, u"500"_s});
        runTool(u"xdotool"_s, {u"windowmove"_s, id, QString::number(60 + 300 * i), QString::number(60 + 150 * i)});
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        ASSERT_TRUE(waitFor([&] { return serverWindow(windows[i]).geometry.size() == QSize(700, 500); },
                            bound::reaction))
            << "window " << i << " is not maximized";
    }

    // Each window in turn, twice round; then once more with all three maximized, one over the other.
    const int apart = rounds(2);
    for (int round = 0; round < apart + 1; ++round) {
        if (round == apart) {
            for (const quint32 window : windows) {
                runTool(u"wmctrl"_s, {u"-i"_s, u"-r"_s, QString::number(window), u"-b"_s,
                                      u"add,maximized_vert,maximized_horz"_s});
            }
            for (const quint32 window : windows) {
                ASSERT_TRUE(waitFor([&] { return serverWindow(window).geometry.width() > 700; }, bound::reaction))
                    << "the window is maximized";
            }
        }
        for (const quint32 window : windows) {
            const QString name = windowName(window);
            SCOPED_TRACE(name.toStdString());
            const auto own = std::find_if(sentences.begin(), sentences.end(),
                                          [&](const auto& s) { return name.startsWith(s.first); });
            ASSERT_NE(own, sentences.end());
            ASSERT_TRUE(capture.activateShowing(window, own->second));
            // Which window the window manager had active around the press, should the capture take another.
            const quint32 activeBefore = activeWindow();
            const std::optional<CaptureResult> result = capture.press();
            SCOPED_TRACE("active window before the press " + std::to_string(activeBefore) + ", after "
                         + std::to_string(activeWindow()));
            ASSERT_TRUE(result) << "the capture failed";
            QStringList others;
            for (const auto& [other, sentence] : sentences) {
                if (other != own->first)
                    others << sentence;
            }
            expectTextOf(*result, window, {own->second}, others);
        }
    }
}

TEST(SeveralWindowsCapture, EachFirefoxWindowGivesItsVisibleTabOnly)
{
    const QString firefox = u"/usr/bin/firefox-esr"_s;
    ASSERT_TRUE(QFile::exists(firefox)) << "firefox-esr is not installed";
    ShortcutCapture capture;
    ASSERT_TRUE(capture.isReady()) << "the capture shortcut is free on the test desktop";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Two windows of three pages each; every page says what it is near the top and far below.
    struct Page {
        QString title, sentence, bottom, url;
    };
    std::map<QString, Page> pages;
    for (int w = 1; w <= 2; ++w) {
        for (int t = 1; t <= 3; ++t) {
            Page p{u"Window %1 page %2"_s.arg(w).arg(t), u"Words shown in window %1 on page %2."_s.arg(w).arg(t),
                   u"Closing words of window %1 page %2, below the fold."_s.arg(w).arg(t), {}};
            const QString file = dir.filePath(u"w%1p%2.html"_s.arg(w).arg(t));
            ASSERT_TRUE(writeFile(file, page(p.title, p.sentence, p.bottom)));
            p.url = QUrl::fromLocalFile(file).toString();
            pages.emplace(p.title, p);
        }
    }
    const QString profile = dir.filePath(u"profile"_s);
    ASSERT_TRUE(writeFirefoxProfile(profile));
    const QStringList environment = firefoxEnvironment();
    const QStringList withProfile{u"--profile"_s, profile};
    const auto url = [&](int w, int t) { return pages.at(u"Window %1 page %2"_s.arg(w).arg(t)).url; };

    // The first window with its three pages; the second opened by asking the running browser.
    PeerProcess browser(firefox, withProfile + QStringList{url(1, 1), url(1, 2), url(1, 3)}, environment);
    const auto stopBrowser = qScopeGuard([&] { browser.signal(SIGKILL); });
    std::vector<quint32> windows = waitForWindows(browser.pid(), u"Window 1 page"_s, 1, 90s);
    ASSERT_EQ(windows.size(), 1u);
    const auto ask = [&](const QStringList& arguments) {
        PeerProcess remote(firefox, withProfile + arguments, environment);
        return remote.process().waitForFinished(bound::ms(bound::processEnds)) && remote.process().exitCode() == 0;
    };
    ASSERT_TRUE(ask({u"--new-window"_s, url(2, 1)}));
    const std::vector<quint32> second = waitForWindows(browser.pid(), u"Window 2 page"_s, 1, bound::windowShows);
    ASSERT_EQ(second.size(), 1u);
    windows.push_back(second.front());
    ASSERT_TRUE(activateWindow(second.front()));
    ASSERT_TRUE(ask({u"--new-tab"_s, url(2, 2)}));
    ASSERT_TRUE(ask({u"--new-tab"_s, url(2, 3)}));
    ASSERT_TRUE(waitFor([&] { return windowName(second.front()).startsWith(u"Window 2 page 3"_s); }, bound::reaction));

    // Each window in turn, then each with its next tab shown.
    for (int round = 0; round < 2; ++round) {
        for (const quint32 window : windows) {
            ASSERT_TRUE(activateWindow(window));
            if (round > 0) {
                const QString before = windowName(window);
                ASSERT_TRUE(xdotoolKey(u"ctrl+Page_Down"_s));
                ASSERT_TRUE(waitFor([&] { return windowName(window) != before; }, bound::reaction));
            }
            const QString name = windowName(window);
            SCOPED_TRACE(name.toStdString());
            const auto shown = std::find_if(pages.begin(), pages.end(),
                                            [&](const auto& p) { return name.startsWith(p.first); });
            ASSERT_NE(shown, pages.end());
            // What is scrolled out of view stays; the other window's pages and the hidden tabs' do not.
            QStringList others;
            for (const auto& [title, other] : pages) {
                if (title != shown->first)
                    others << other.sentence << other.bottom;
            }
            ASSERT_TRUE(capture.activateShowing(window, shown->second.sentence, others));

            const std::optional<CaptureResult> result = capture.press();
            ASSERT_TRUE(result) << "the capture failed";
            expectTextOf(*result, window, {shown->second.sentence, shown->second.bottom}, others);
        }
    }
}
