// The real corvalume executable under load and under faults of the application it captures, driven only
// as a user drives it inside the throw-away desktop: a long row of captures of two alternating windows,
// and a captured application that hangs, dies or closes while its capture is under way. Read back
// through the X clipboard (every completed capture is copied), the accessibility bus, the card's geometry
// trace and /proc.
//
// CORVALUME_LOAD_CAPTURES sets the length of the row (default 200, at least 21); the instrumented build
// runs a shorter one.
#include "AcceptanceSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <csignal>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// The landed tree of a window whose application stopped answering, or died, part-way.
const QStringList partialTreeNotes{
    u"Some accessibility elements did not respond within the per-call timeout and were skipped."_s,
    u"Some accessibility attributes could not be read; the tree is partial."_s,
    u"Some accessibility child lists could not be read; the tree is partial."_s,
    u"The app did not expose a readable accessibility tree for the selected window. Try capturing again after its "
    u"content finishes loading."_s,
};
const QString noFocusedWindowNote = u"The app did not expose its focused window through Accessibility. The "
                                    u"screenshot uses its frontmost standard window, if available."_s;
// The widget factory's window as the captures name it.
const QByteArray factoryWindow = "gtk3-widget-factory";
const QString noMatchingWindowNote = u"The focused window could not be matched to a capturable window. Activate "
                                     u"that window and capture again."_s;
const QString targetClosedText = u"The selected app has closed. Switch to another app and capture again."_s;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressSanitized = true;
#else
constexpr bool addressSanitized = false;
#endif
#else
constexpr bool addressSanitized = false;
#endif

int loadCaptures()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("CORVALUME_LOAD_CAPTURES", &ok);
    return ok ? std::max(count, 21) : 200;
}

// Kilobytes of resident memory of `pid`.
qint64 residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The clipboard's text once `accept` takes it; what it held last otherwise.
QByteArray waitForClipboard(const std::function<bool(const QByteArray&)>& accept, int timeoutMs = 20000)
{
    QByteArray text;
    (void)QTest::qWaitFor([&] { return accept(text = clipboardText()); }, timeoutMs);
    return text;
}

QByteArray headerLine(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size());
    }
    return {};
}

// The notes of a copied capture, one per line.
QStringList captureNotes(const QByteArray& text)
{
    const qsizetype at = text.indexOf("## Capture notes\n");
    if (at < 0)
        return {};
    QStringList notes;
    for (const QString& line : QString::fromUtf8(text.mid(at + 17)).split(u'\n', Qt::SkipEmptyParts))
        notes << (line.startsWith(u"- "_s) ? line.mid(2) : line);
    return notes;
}

bool hasAny(const QStringList& notes, const QStringList& wanted)
{
    return std::ranges::any_of(wanted, [&](const QString& note) { return notes.contains(note); });
}

class AcceptanceLoadTest : public AcceptanceFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AcceptanceFixture::SetUp());
        // The panel stays open so the shelf and notices can be read; every completed capture is copied.
        writePreferences(R"({"autoCollapseEnabled": false, "autoCopyCapture": true, "captureSoundEnabled": false,
                             "copySoundEnabled": false})");
    }

    // Activates `peer`, presses the hot key and returns the copied text of the capture that follows, once
    // its line `key` reads `value` and it is not `previous`.
    static QByteArray capture(const Peer& peer, const QByteArray& value, const QByteArray& previous,
                              const QByteArray& key = "Window: ")
    {
        if (!activateWindow(peer.window)) {
            ADD_FAILURE() << "could not activate " << value.constData();
            return {};
        }
        if (!xdotool({u"key"_s, u"ctrl+shift+2"_s})) {
            ADD_FAILURE() << "xdotool could not press the hot key";
            return {};
        }
        return waitForClipboard([&](const QByteArray& text) {
            return text != previous && headerLine(text, key) == value;
        });
    }
};

TEST_F(AcceptanceLoadTest, ARowOfCapturesKeepsEightShotsNoneLostOrRepeatedAndMemoryLevel)
{
    const int count = loadCaptures();
    std::optional<Peer> fixture = startFixture(u"Load fixture"_s);
    ASSERT_TRUE(fixture);
    std::optional<Peer> factory = startWidgetFactory();
    ASSERT_TRUE(factory) << "gtk3-widget-factory did not show its window";
    const auto app = startApp();
    ASSERT_TRUE(app);

    const std::array<const Peer*, 2> peers{&*fixture, &*factory};
    // Told apart by their applications' names: a loaded machine can cost a window its title.
    const QByteArray appLine = "# Vistrel \xe2\x80\x94 ";
    const std::array<QByteArray, 2> appNames{"corvalume_fixture_app", "Widget Factory"};
    QByteArray text;
    QList<QByteArray> stamps;
    qint64 residentAfterWarmUp = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        const int which = i % 2;
        const QByteArray previous = text;
        // The first capture finds the fixture stopped: its thin tree makes text recognition load within
        // the first twenty, as a user's session soon does.
        if (i == 0)
            ::kill(pid_t(fixture->process->pid()), SIGSTOP);
        text = capture(*peers[which], appNames[which], previous, appLine);
        if (i == 0)
            ::kill(pid_t(fixture->process->pid()), SIGCONT);
        ASSERT_EQ(headerLine(text, appLine), appNames[which])
            << "capture " << i + 1 << " of " << count << " did not arrive; the clipboard holds:\n"
            << text.left(400).toStdString();
        const QByteArray stamp = headerLine(text, "Captured: ");
        ASSERT_FALSE(stamp.isEmpty());
        ASSERT_TRUE(stamps.isEmpty() || stamps.last() <= stamp) << "capture " << i + 1 << " is older than the last";
        stamps << stamp;
        if ((i + 1) % 20 == 0) {
            const qint64 resident = residentKiB(app->pid());
            if (i + 1 == 20)
                residentAfterWarmUp = resident;
            std::printf("after %d captures: %.1f s, %lld KiB resident\n", i + 1, clock.elapsed() / 1000.0, resident);
            std::fflush(stdout);
        }
    }

    // Measured before the shelf is read: the toolkit's accessibility bridge keeps what it was asked about.
    const qint64 residentAtEnd = residentKiB(app->pid());

    // The last capture lands; the shelf holds the newest eight, newest first, alternating.
    QStringList expected;
    for (int i = count - 1; i >= count - 8; --i)
        expected << QString::fromUtf8(appNames[i % 2]);
    const QRegularExpression cellName(u"^(.+), captured \\S+.*$"_s);
    QStringList shown, cells;
    (void)QTest::qWaitFor([&] {
        // In the order the user sees them, row by row.
        std::vector<AccessibleItem> items = accessibleItems(app->pid());
        std::ranges::stable_sort(items, [](const AccessibleItem& a, const AccessibleItem& b) {
            return std::pair(a.frame.top(), a.frame.left()) < std::pair(b.frame.top(), b.frame.left());
        });
        shown = names(items);
        cells.clear();
        for (const AccessibleItem& item : items) {
            if (const QRegularExpressionMatch match = cellName.match(item.name); match.hasMatch())
                cells << match.captured(1);
        }
        return cells == expected && shown.contains(u"Shot shelf, 8 saved shots"_s);
    }, 15000);
    EXPECT_TRUE(shown.contains(u"Shot shelf, 8 saved shots"_s)) << shown.join(u" | "_s).toStdString();
    EXPECT_EQ(cells.join(u" | "_s).toStdString(), expected.join(u" | "_s).toStdString())
        << "the shelf's shots, newest first";

    const double growth = double(residentAtEnd - residentAfterWarmUp) / double(residentAfterWarmUp);
    std::printf("after %d captures: %.1f s, %lld KiB resident (%+.1f %% since the 20th)\n", count,
                clock.elapsed() / 1000.0, residentAtEnd, growth * 100);
    if (!addressSanitized) {  // the sanitizer's quarantine keeps freed memory resident on purpose
        EXPECT_LT(growth, 0.10) << residentAfterWarmUp << " KiB after 20 captures, " << residentAtEnd << " KiB after "
                                << count;
    }

    // The clipboard holds the last copy alone: the last capture, as one rich item.
    EXPECT_EQ(clipboardText(), text);
    const QByteArray targets = readClipboard(u"TARGETS"_s);
    EXPECT_TRUE(targets.contains("image/png")) << targets.constData();
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceLoadTest, AHungApplicationCostsItsBudgetThenCapturesWholeAgainOnceItRuns)
{
    std::optional<Peer> fixture = startFixture(u"Hung fixture"_s);
    ASSERT_TRUE(fixture);
    const auto app = startApp();
    ASSERT_TRUE(app);
    ASSERT_TRUE(activateWindow(fixture->window));

    // Stopped: it answers no accessibility request. The screenshot still comes from the X server.
    ASSERT_EQ(::kill(pid_t(fixture->process->pid()), SIGSTOP), 0);
    const QByteArray hung = capture(*fixture, "Hung fixture", {});
    ::kill(pid_t(fixture->process->pid()), SIGCONT);
    ASSERT_EQ(headerLine(hung, "Window: "), "Hung fixture") << "no capture of the stopped window:\n"
                                                             << hung.left(400).toStdString();
    EXPECT_TRUE(captureNotes(hung).contains(noFocusedWindowNote)) << hung.toStdString();
    EXPECT_FALSE(hung.contains("## Accessibility tree")) << "a stopped application answered";
    ASSERT_TRUE(waitForCardPhase(trace, u"arrived"_s)) << "the hung application's card did not land";

    // Running again, it is captured whole.
    const QByteArray whole = capture(*fixture, "Hung fixture", hung);
    EXPECT_TRUE(whole.contains("## Accessibility tree")) << whole.left(800).toStdString();
    EXPECT_FALSE(captureNotes(whole).contains(noFocusedWindowNote));
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceLoadTest, AnApplicationKilledMidCaptureIsReportedAndTheNextCaptureSucceeds)
{
    std::optional<Peer> fixture = startFixture(u"Fixture after the kill"_s);
    ASSERT_TRUE(fixture);
    std::optional<Peer> factory = startWidgetFactory();
    ASSERT_TRUE(factory) << "gtk3-widget-factory did not show its window";
    const auto app = startApp();
    ASSERT_TRUE(app);
    ASSERT_TRUE(activateWindow(factory->window));

    // It dies as soon as the hot key is pressed: the capture is under way, somewhere between the window
    // survey and the end of the accessibility walk.
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));
    ASSERT_EQ(::kill(pid_t(factory->process->pid()), SIGKILL), 0);

    // Either what was read before the death lands with a note saying what is missing, or nothing could be
    // captured and a notice says why.
    QByteArray landed;
    QString notice;
    const QString attention = u"Needs attention: "_s;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        landed = clipboardText();
        if (headerLine(landed, "Window: ") == factoryWindow)
            return true;
        for (const AccessibleItem& item : accessibleItems(app->pid())) {
            if (item.name.startsWith(attention))
                return !(notice = item.name.mid(attention.size())).isEmpty();
        }
        return false;
    }, 20000)) << "neither a capture nor a notice after the application died";
    if (notice.isEmpty()) {
        const QStringList notes = captureNotes(landed);
        std::printf("the killed application's capture landed with the notes:\n%s\n", qPrintable(notes.join(u'\n')));
        EXPECT_TRUE(hasAny(notes, partialTreeNotes) || notes.filter(u"Screenshot unavailable: "_s).size() == 1)
            << landed.toStdString();
    } else {
        std::printf("the killed application's capture was reported: %s\n", qPrintable(notice));
        EXPECT_TRUE(notice == targetClosedText || notice.contains(noMatchingWindowNote)
                    || notice.contains(u"Screenshot unavailable: "_s))
            << qPrintable(notice);
    }

    // The application goes on: the next window is captured whole.
    const QByteArray next = capture(*fixture, "Fixture after the kill", landed);
    EXPECT_TRUE(next.contains("## Accessibility tree") && next.contains("Run search")) << next.left(800).toStdString();
    EXPECT_TRUE(app->isRunning());
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(AcceptanceLoadTest, AnApplicationClosedWhileItsCardFliesLandsItsShotAndIsReportedClosedNextTime)
{
    std::optional<Peer> fixture = startFixture(u"Fixture closing in flight"_s);
    ASSERT_TRUE(fixture);
    const auto app = startApp();
    ASSERT_TRUE(app);

    const QByteArray shot = capture(*fixture, "Fixture closing in flight", {});
    ASSERT_EQ(headerLine(shot, "Window: "), "Fixture closing in flight");
    ASSERT_TRUE(waitForCardPhase(trace, u"flight"_s)) << "the card did not take off";
    fixture->process->process().terminate();
    ASSERT_TRUE(fixture->process->process().waitForFinished(10000));

    EXPECT_TRUE(waitForCardPhase(trace, u"arrived"_s)) << "the card did not land";
    std::vector<AccessibleItem> items = waitForAccessibleNames(app->pid(), {u"Shot shelf, 1 saved shots"_s}, {});
    EXPECT_TRUE(itemNamed(items, u"Shot shelf, 1 saved shots"_s)) << names(items).join(u" | "_s).toStdString();

    // Nothing else is open: the hot key still aims at the closed application, and says so.
    const int cards = countPhase(trace, u"entrance"_s);
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));
    const QString notice = u"Needs attention: "_s + targetClosedText;
    items = waitForAccessibleNames(app->pid(), {notice}, {});
    EXPECT_TRUE(itemNamed(items, notice)) << names(items).join(u" | "_s).toStdString();
    EXPECT_EQ(countPhase(trace, u"entrance"_s), cards) << "a card appeared for a closed application";

    // And captures the next application that opens.
    std::optional<Peer> other = startFixture(u"Fixture opened afterwards"_s);
    ASSERT_TRUE(other);
    const QByteArray next = capture(*other, "Fixture opened afterwards", shot);
    EXPECT_TRUE(next.contains("## Accessibility tree") && next.contains("Run search")) << next.left(800).toStdString();
    EXPECT_EQ(terminate(*app), 0);
}

}  // namespace
