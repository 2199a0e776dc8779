/*
 * Tests the chord that fires when both Shift keys are down together: first the detector alone,
 * driven by compact step strings, then the service that feeds it from a global input monitor. The
 * service tests hand a fake monitor to the service, keep a raw pointer to push events through it,
 * and count how often the trigger callback runs. Each case builds a fresh detector or service, so
 * no state carries from one case to the next.
 */
#include "Services/BothShiftChordDetector.h"
#include "Services/BothShiftShortcutService.h"

#include "Fakes/FakeGlobalInputMonitor.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;
using Flag = BothShiftChordDetector::Flag;
using Flags = BothShiftChordDetector::Flags;
using ShiftKey = BothShiftChordDetector::ShiftKey;
using Kind = GlobalInputMonitor::Event::Kind;

namespace {

// One step for the detector: "L" or "R" for the Shift key whose change is reported, then the flags after
// the change: l/r for the left/right Shift key down, s for Shift in effect, c/a/u/f for Ctrl, Alt, Super,
// fn, k for Caps Lock, m for a mouse button down. "cancel" and "cancel+" call cancel(false/true).
// A step ending in "!" expects the chord to fire there.
struct DetectorCase {
    const char* name;
    // Passed to the detector's constructor; with true the detector starts out waiting for every
    // Shift key to be released, as the State test checks.
    bool shiftDownAtStart;
    QString steps;
};

// Each step is parsed into a Shift key, flags and a mouse flag, or into a cancel call. Its return
// value is compared with whether the step ended in "!". For example "Rlrs!" reports the right key
// with leftShift, rightShift and shift set, no mouse button, and expects true.
void play(BothShiftChordDetector& detector, const QString& steps)
{
    for (QString step : steps.split(u' ', Qt::SkipEmptyParts)) {
        SCOPED_TRACE(step.toStdString());
        const bool expectFire = step.endsWith(u'!');
        if (expectFire)
            step.chop(1);
        if (step == u"cancel" || step == u"cancel+") {
            detector.cancel(step == u"cancel+");
            continue;
        }
        // Any step that does not start with L is reported as the right key.
        const ShiftKey key = step.startsWith(u'L') ? ShiftKey::left : ShiftKey::right;
        Flags flags;
        bool mouse = false;
        // mid(1) skips the key letter so that only flag letters are read.
        for (const QChar c : step.mid(1)) {
            switch (c.unicode()) {
            case 'l': flags |= Flag::leftShift; break;
            case 'r': flags |= Flag::rightShift; break;
            case 's': flags |= Flag::shift; break;
            case 'c': flags |= Flag::ctrl; break;
            case 'a': flags |= Flag::alt; break;
            case 'u': flags |= Flag::super; break;
            case 'f': flags |= Flag::function; break;
            case 'k': flags |= Flag::capsLock; break;
            case 'm': mouse = true; break;
            // FAIL() returns from play, so the remaining steps of that case are skipped.
            default: FAIL() << "bad step";
            }
        }
        // Steps without "!" expect false, so every case also checks that the chord fires nowhere
        // else.
        EXPECT_EQ(detector.shiftChanged(key, flags, mouse), expectFire);
    }
}

TEST(BothShiftChordDetector, KeySequences)
{
    const std::vector<DetectorCase> cases = {
        {"left then right", false, u"Lls Rlrs! Rls L"_s},
        {"right then left", false, u"Rrs Llrs! Lrs R"_s},
        {"released between the presses", false, u"Lls L Rrs R"_s},
        {"again while one is held", false, u"Lls Rlrs! Rls Rlrs Rls L Lls Rlrs!"_s},
        {"again after both are up", false, u"Lls Rlrs! Rls L Rrs Llrs!"_s},
        {"both in one event", false, u"Llrs Rls L Lls Rlrs!"_s},
        {"Ctrl held", false, u"Llsc Rlrsc Rlsc L Lls Rlrs!"_s},
        {"Alt held at the second press", false, u"Lls Rlrsa Rls L"_s},
        {"Super held", false, u"Llsu Rlrsu"_s},
        {"fn held", false, u"Llsf Rlrsf"_s},
        {"Caps Lock on", false, u"Llsk Rlrsk!"_s},
        {"mouse button at the second press", false, u"Lls Rlrsm Rls L Lls Rlrs!"_s},
        {"Shift without a key", false, u"Ls Rlrs Rls L Lls Rlrs!"_s},
        {"key without Shift", false, u"Ll Rlrs"_s},
        {"held at start", true, u"Rlrs Rls L Lls Rlrs!"_s},
        {"spoiled while one is down", false, u"Lls cancel Rlrs L Lls Rlrs!"_s},
        {"cancel with Shift down", false, u"cancel+ Lls Rlrs L Lls Rlrs!"_s},
        {"cancel in ready state", false, u"cancel Lls Rlrs!"_s},
        {"report of the wrong key", false, u"Rls Rlrs"_s},
    };
    for (const DetectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new detector per case keeps one sequence's held keys or spoiled state out of the next.
        BothShiftChordDetector detector(c.shiftDownAtStart);
        play(detector, c.steps);
    }
}

TEST(BothShiftChordDetector, State)
{
    BothShiftChordDetector detector;
    EXPECT_FALSE(detector.awaitingAllReleased());
    detector.shiftChanged(ShiftKey::left, Flags(Flag::leftShift) | Flag::shift, false);
    EXPECT_TRUE(detector.isPressed(ShiftKey::left));
    EXPECT_FALSE(detector.isPressed(ShiftKey::right));
    // Cancelling while left Shift is down clears the pressed key but leaves the detector waiting
    // for a full release.
    detector.cancel(false);
    EXPECT_TRUE(detector.awaitingAllReleased()) << "spoiled while a Shift key was down";
    EXPECT_FALSE(detector.isPressed(ShiftKey::left));
    EXPECT_TRUE(BothShiftChordDetector(true).awaitingAllReleased());
    // 56 and 60 are the codes the detector maps to left and right Shift; 57 is not a Shift key, so
    // the optional is empty.
    EXPECT_EQ(BothShiftChordDetector::shiftKey(56), ShiftKey::left);
    EXPECT_EQ(BothShiftChordDetector::shiftKey(60), ShiftKey::right);
    EXPECT_FALSE(BothShiftChordDetector::shiftKey(57).has_value());
}

// The service fed with system-wide events. Steps: "L+"/"L-", "R+"/"R-" for the Shift keys, "c+"/"c-"
// for left Ctrl, "a+"/"a-" for left Alt, "k+"/"k-" for Caps Lock, "x+"/"x-" for the key A, "?+" for a key
// without a virtual key code, "b+"/"b-" for the left button, "move", "scroll".
GlobalInputMonitor::Event eventFor(const QString& step)
{
    // Pointer motion and scroll carry no key code.
    if (step == u"move")
        return {Kind::pointerMotion, std::nullopt};
    if (step == u"scroll")
        return {Kind::scroll, std::nullopt, 4};
    // Only a trailing "+" means down; any other ending is sent as a release.
    const bool down = step.endsWith(u'+');
    const QChar what = step.at(0);
    if (what == u'b')
        return {down ? Kind::buttonDown : Kind::buttonUp, std::nullopt, 1};
    // A step letter with no case below, such as "?", leaves the code empty, which models a key
    // without a virtual key code.
    std::optional<quint16> keyCode;
    switch (what.unicode()) {
    case 'L': keyCode = 56; break;
    case 'R': keyCode = 60; break;
    case 'c': keyCode = 55; break;
    case 'a': keyCode = 58; break;
    case 'k': keyCode = 57; break;
    case 'x': keyCode = 0; break;
    default: break;
    }
    return {down ? Kind::keyDown : Kind::keyUp, keyCode};
}

TEST(BothShiftShortcutService, EventSequences)
{
    struct Case {
        const char* name;
        GlobalInputMonitor::HeldState heldAtStart;
        QString steps;
        int fires;
    };
    // "Shift held at start" begins with code 56, the left Shift, already held. R+ alone must not
    // fire, and the chord fires only after L- has released everything and L+ R+ is pressed again.
    const std::vector<Case> cases = {
        {"left then right", {}, u"L+ R+ R- L-"_s, 1},
        {"right then left", {}, u"R+ L+ L- R-"_s, 1},
        {"twice", {}, u"L+ R+ R- L- R+ L+ L- R-"_s, 2},
        {"held and repeated", {}, u"L+ L+ R+ R+ R- L-"_s, 1},
        {"again while one is held", {}, u"L+ R+ R- R+ R- L-"_s, 1},
        {"with Ctrl", {}, u"c+ L+ R+ R- L- c-"_s, 0},
        {"Ctrl pressed between", {}, u"L+ c+ c- R+ R- L-"_s, 0},
        {"with Alt", {}, u"L+ a+ R+"_s, 0},
        {"Caps Lock on", {}, u"k+ k- L+ R+"_s, 1},
        {"Caps Lock pressed between", {}, u"L+ k+ k- R+"_s, 0},
        {"a letter typed between", {}, u"L+ x+ x- R+ R- L-"_s, 0},
        {"a key without a code between", {}, u"L+ ?+ R+"_s, 0},
        {"letter up between", {}, u"x+ L+ x- R+"_s, 0},
        {"pointer moved between", {}, u"L+ move R+"_s, 0},
        {"scrolled between", {}, u"L+ scroll R+"_s, 0},
        {"clicked between", {}, u"L+ b+ b- R+"_s, 0},
        {"button held", {}, u"b+ L+ R+ R- L- b-"_s, 0},
        {"works after a spoiled try", {}, u"L+ move R+ R- L- L+ R+"_s, 1},
        {"pointer moved before", {}, u"move L+ R+"_s, 1},
        {"Shift held at start", {{56}, false}, u"R+ R- L- L+ R+"_s, 1},
        {"Ctrl held at start", {{55}, false}, u"L+ R+ R- L- c- L+ R+"_s, 1},
        {"button held at start", {{}, true}, u"L+ R+ R- L- b- L+ R+"_s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service takes ownership of the monitor; the raw pointer stays valid while the
        // service holds it and is used to set state and send events.
        auto owned = std::make_unique<FakeGlobalInputMonitor>();
        FakeGlobalInputMonitor* monitor = owned.get();
        monitor->held = c.heldAtStart;
        BothShiftShortcutService service(std::move(owned));
        int fires = 0;
        service.setOnTrigger([&] { ++fires; });
        // ASSERT_TRUE returns from the whole test, so a failed start skips the remaining cases.
        ASSERT_TRUE(service.start());
        // Split without SkipEmptyParts, so the steps must be separated by single spaces.
        for (const QString& step : c.steps.split(u' '))
            monitor->send(eventFor(step));
        EXPECT_EQ(fires, c.fires);
    }
}

TEST(BothShiftShortcutService, StartAndStop)
{
    auto owned = std::make_unique<FakeGlobalInputMonitor>();
    FakeGlobalInputMonitor* monitor = owned.get();
    bool trusted = false;
    // The second argument is the access check; the lambda reads trusted by reference, so changing
    // it later affects the next start.
    BothShiftShortcutService service(std::move(owned), [&] { return trusted; });
    int fires = 0;
    service.setOnTrigger([&] { ++fires; });

    EXPECT_FALSE(service.start()) << "not without access";
    // When access is refused, the monitor is never started.
    EXPECT_EQ(monitor->starts, 0);
    EXPECT_FALSE(service.isMonitoring());

    trusted = true;
    monitor->available = false;
    EXPECT_FALSE(service.start()) << "not when the session cannot be watched";
    EXPECT_FALSE(service.isMonitoring());

    monitor->available = true;
    EXPECT_TRUE(service.start());
    EXPECT_TRUE(service.start());
    EXPECT_EQ(monitor->starts, 2) << "a second start installs nothing new";
    EXPECT_TRUE(service.isMonitoring());

    monitor->send(eventFor(u"L+"_s));
    service.stop();  // forgets the half-pressed chord
    EXPECT_FALSE(service.isMonitoring());
    EXPECT_FALSE(monitor->isStarted());
    service.stop();  // harmless twice

    // After the restart, R+ alone does not fire, which shows that the L+ sent before stop was
    // forgotten; the following L+ completes the chord.
    ASSERT_TRUE(service.start());
    monitor->send(eventFor(u"R+"_s));
    EXPECT_EQ(fires, 0);
    monitor->send(eventFor(u"L+"_s));
    EXPECT_EQ(fires, 1);

    trusted = false;  // access withdrawn: the next start stops watching
    EXPECT_FALSE(service.start());
    // A refused start also stops the monitor that was already running.
    EXPECT_FALSE(monitor->isStarted());
}

}  // namespace
