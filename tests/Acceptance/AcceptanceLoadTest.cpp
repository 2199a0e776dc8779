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

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// What the user reads of a capture whose application stopped answering or died: the notice of a capture
// that could not be made, and the notes of one that landed.
const QString targetClosedText = u"The selected app has closed. Switch to another app and capture again."_s;
const QString noFocusedWindowNote = u"The app did not expose its focused window through Accessibility. The "
                                    u"screenshot uses its frontmost standard window, if available."_s;
const QString noMatchingWindowNote = u"The focused window could not be matched to a capturable window. Activate "
                                     u"that window and capture again."_s;
const QString windowGoneNote = u"Screenshot unavailable: The originally selected window is no longer available for "
                               u"capture. The window may have closed, moved to another workspace, or declined "
                               u"capture. Try again, or check Screen Recording access."_s;
const QString noResponseNote
    = u"Some accessibility elements did not respond within the per-call timeout and were skipped."_s;
const QString attributesPartialNote = u"Some accessibility attributes could not be read; the tree is partial."_s;
const QString childListsPartialNote = u"Some accessibility child lists could not be read; the tree is partial."_s;
const QString noReadableTreeNote = u"The app did not expose a readable accessibility tree for the selected window. "
                                   u"Try capturing again after its content finishes loading."_s;
const QString treeScopeNote = u"Accessibility content is what this app exposes for the selected window and can "
                              u"include content outside the visible scroll area."_s;
const QString recognitionRanNote = u"The accessibility tree was unavailable or limited; local OCR was run on the "
                                   u"screenshot and is shown separately."_s;
const QString recognitionFailedNote = u"Local text recognition failed: "_s;  // then the recognizer's reason

// A run of notes that may come in any order, each at most once: at least `least` of `anyOf`, at most `most`.
struct Notes {
    QStringList anyOf;
    int least = 1;
    int most = 1;
};
Notes one(const QString& note)
{
    return {{note}};
}
const QString walkTruncatedNote = u"Accessibility tree truncated after 6 seconds to keep the app responsive."_s;
// The walk's own notes on what it could not read: one or more, in the order the walk met them. Which it
// gives depends on which limit it reached first, the failed requests' or, on a slow machine, its time.
const Notes walkNotes{{noResponseNote, attributesPartialNote, childListsPartialNote, walkTruncatedNote}, 1, 4};
const Notes recognition{{recognitionRanNote, recognitionFailedNote}};
const Notes recognitionIfThin{{recognitionRanNote, recognitionFailedNote}, 0, 1};

bool sameNote(const QString& note, const QString& allowed)
{
    if (allowed == recognitionFailedNote)
        return note.startsWith(allowed) && note.size() > allowed.size();
    return note == allowed;
}

enum class Ending { notice, capture };

// One way a capture may end when its application dies part-way, by where the capture was at the death.
struct AllowedOutcome {
    const char* died;
    Ending ending;
    bool screenshot = false;  // a capture: with its screenshot
    bool tree = false;        // a capture: with part of the tree
    std::vector<Notes> notes;  // in the order the capture raises them; a notice's sentences likewise

    bool allows(Ending seen, bool seenScreenshot, bool seenTree, const QStringList& seenNotes) const
    {
        if (seen != ending || (ending == Ending::capture && (seenScreenshot != screenshot || seenTree != tree)))
            return false;
        qsizetype at = 0;
        for (const Notes& run : notes) {
            QStringList taken;
            while (at < seenNotes.size() && taken.size() < run.most) {
                const auto allowed = std::ranges::find_if(
                    run.anyOf, [&](const QString& note) { return sameNote(seenNotes[at], note); });
                if (allowed == run.anyOf.end() || taken.contains(*allowed))
                    break;
                taken << *allowed;
                ++at;
            }
            if (taken.size() < run.least)
                return false;
        }
        return at == seenNotes.size();
    }
};

// Every outcome the capture may have when its application is killed while the capture is under way,
// in the order the capture meets the death. Whatever is not here is wrong: the dead application's whole
// tree (a capture with a tree and none of the walk's notes), a notice naming another cause, a landed
// capture of nothing.
const std::vector<AllowedOutcome> killedMidCaptureOutcomes = {
    {"before the capture began", Ending::notice, false, false, {one(targetClosedText)}},
    {"before its windows were listed", Ending::notice, false, false,
     {one(noFocusedWindowNote), one(noMatchingWindowNote)}},
    {"before its focused window answered, its window gone before the screenshot", Ending::notice, false, false,
     {one(noFocusedWindowNote), one(windowGoneNote)}},
    {"before its focused window answered", Ending::capture, true, false, {one(noFocusedWindowNote), recognition}},
    {"while its focused window was read, before its title and frame", Ending::notice, false, false,
     {one(noMatchingWindowNote), walkNotes, one(noReadableTreeNote)}},
    {"during the walk, its window gone before the screenshot, nothing read", Ending::notice, false, false,
     {one(windowGoneNote), walkNotes, one(noReadableTreeNote)}},
    {"during the walk, its window gone before the screenshot", Ending::capture, false, true,
     {one(windowGoneNote), walkNotes, one(treeScopeNote)}},
    {"during the walk, nothing read", Ending::capture, true, false,
     {walkNotes, one(noReadableTreeNote), recognition}},
    {"during the walk", Ending::capture, true, true, {walkNotes, one(treeScopeNote), recognitionIfThin}},
};

// The widget factory as the captures name it.
const QByteArray appLine = "# Vistrel \xe2\x80\x94 ";
const QByteArray factoryName = "Widget Factory";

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
QByteArray clipboardTextOnce(const std::function<bool(const QByteArray&)>& accept,
                             std::chrono::milliseconds timeout = bound::reaction)
{
    QByteArray text;
    (void)waitFor([&] { return accept(text = clipboardText()); }, timeout);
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
    // The last block: nothing the application exposed can stand after it.
    const QByteArray heading = "\n## Capture notes\n";
    const qsizetype at = text.lastIndexOf(heading);
    if (at < 0)
        return {};
    QStringList notes;
    for (const QString& line : QString::fromUtf8(text.mid(at + heading.size())).split(u'\n', Qt::SkipEmptyParts))
        notes << (line.startsWith(u"- "_s) ? line.mid(2) : line);
    return notes;
}

// Whether a capture of the fixture holds its whole tree (its "Run search" button among the rest), or says
// that its reading was cut short: on a busy machine the fixture may not answer every request within the
// walk's per-call time-out. Either is right for a test that is not about the walk's budgets.
::testing::AssertionResult readWholeOrSaidCutShort(const QByteArray& text)
{
    if (text.contains("\n## Accessibility tree\n") && text.contains("Run search"))
        return ::testing::AssertionSuccess() << "read whole";
    const QStringList notes = captureNotes(text);
    const auto said = std::ranges::find_if(notes, [](const QString& note) { return walkNotes.anyOf.contains(note); });
    if (said != notes.end())
        return ::testing::AssertionSuccess() << "its reading cut short: " << said->toStdString();
    return ::testing::AssertionFailure() << "neither the whole tree nor a note that its reading was cut short:\n"
                                         << text.left(800).toStdString();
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
        return clipboardTextOnce([&](const QByteArray& text) {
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
    const std::array<QByteArray, 2> appNames{"corvalume_fixture_app", factoryName};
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
            fixture->process->signal(SIGSTOP);
        text = capture(*peers[which], appNames[which], previous, appLine);
        if (i == 0)
            fixture->process->signal(SIGCONT);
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
    (void)waitFor([&] {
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
    }, bound::accessibleAnswers);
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
    ASSERT_TRUE(fixture->process->signal(SIGSTOP));
    const QByteArray hung = capture(*fixture, "Hung fixture", {});
    fixture->process->signal(SIGCONT);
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
    // The factory alone on screen: once it dies no other window comes forward, so the hot key aims at it
    // however late the application hears the key.
    std::optional<Peer> factory = startWidgetFactory();
    ASSERT_TRUE(factory) << "gtk3-widget-factory did not show its window";
    const auto app = startApp();
    ASSERT_TRUE(app);
    ASSERT_TRUE(activateWindow(factory->window));
    const QByteArray before = clipboardText();

    // It dies as soon as the hot key is pressed: anywhere from before the capture begins to the middle of
    // the accessibility walk, which takes far longer than a signal.
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));
    ASSERT_TRUE(factory->process->signal(SIGKILL));

    // What was read before the death lands, or nothing could be captured and a notice says why; within the
    // walk's budget and recognition, so a hang fails here.
    QByteArray landed;
    QString notice;
    const QString attention = u"Needs attention: "_s;
    ASSERT_TRUE(waitFor([&] {
        landed = clipboardText();
        if (landed != before && headerLine(landed, appLine) == factoryName)
            return true;
        for (const AccessibleItem& item : accessibleItems(app->pid())) {
            if (item.name.startsWith(attention))
                return !(notice = item.name.mid(attention.size())).isEmpty();
        }
        return false;
    }, bound::reaction)) << "neither a capture nor a notice after the application died";
    ASSERT_TRUE(app->isRunning()) << "the application did not survive the capture";

    const Ending ending = notice.isEmpty() ? Ending::capture : Ending::notice;
    const bool screenshot = ending == Ending::capture && readClipboard(u"TARGETS"_s).contains("image/png");
    const bool tree = ending == Ending::capture && landed.contains("\n## Accessibility tree\n");
    const QStringList notes = ending == Ending::capture ? captureNotes(landed) : notice.split(u"\n\n"_s);
    const auto allowed = std::ranges::find_if(killedMidCaptureOutcomes, [&](const AllowedOutcome& outcome) {
        return outcome.allows(ending, screenshot, tree, notes);
    });
    ASSERT_TRUE(allowed != killedMidCaptureOutcomes.end())
        << "not an outcome of a capture whose application died: "
        << (ending == Ending::notice ? "a notice" : screenshot ? "a capture with its screenshot" : "a capture")
        << (tree ? " and a tree" : "") << ", saying:\n"
        << notes.join(u'\n').toStdString() << "\n\n"
        << landed.left(800).toStdString();
    std::printf("the application died %s: %s\n", allowed->died, qPrintable(notes.join(u" | "_s)));

    // The application goes on: the next window is captured whole.
    std::optional<Peer> fixture = startFixture(u"Fixture after the kill"_s);
    ASSERT_TRUE(fixture);
    const QByteArray next = capture(*fixture, "Fixture after the kill", landed);
    ASSERT_EQ(headerLine(next, "Window: "), "Fixture after the kill") << next.left(400).toStdString();
    const ::testing::AssertionResult read = readWholeOrSaidCutShort(next);
    EXPECT_TRUE(read);
    std::printf("the next capture: %s\n", read.message());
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
    fixture->process->signal(SIGTERM);
    ASSERT_TRUE(fixture->process->process().waitForFinished(bound::ms(bound::processEnds)));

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
    ASSERT_EQ(headerLine(next, "Window: "), "Fixture opened afterwards") << next.left(400).toStdString();
    const ::testing::AssertionResult read = readWholeOrSaidCutShort(next);
    EXPECT_TRUE(read);
    std::printf("the next capture: %s\n", read.message());
    EXPECT_EQ(terminate(*app), 0);
}

}  // namespace
