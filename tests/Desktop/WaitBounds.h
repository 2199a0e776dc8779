#pragma once

#include <chrono>

// How long a desktop test waits for a state it expects, one bound for each kind of state. The tests run
// several throw-away desktops at once, on a machine that may have two cores and a compiler beside them: a
// state that comes in a second on an idle machine can take ten there, and a bound picked for the idle
// machine runs out though nothing is wrong. Waiting longer costs nothing when the state comes early, as
// every wait polls and returns once it holds; only a test that fails waits its whole bound. A wait that
// confirms that something does NOT happen is expected to run out, and keeps the short bound it names
// itself.
namespace corvalume::desktop::bound {

using namespace std::chrono_literals;

// A peer program (a GTK or Qt application, the fixture, the test's own window) shows its window: mapped,
// listed by the window manager, viewable. The first window of a toolkit in a fresh desktop also loads its
// theme, fonts and accessibility bridge, and three desktops may be starting theirs at once.
inline constexpr std::chrono::milliseconds windowShows = 60s;
// The window manager makes a window the active one, or gives it the keyboard focus, when asked or clicked.
inline constexpr std::chrono::milliseconds windowActive = 30s;
// The application has started: it holds its hot key and its panel answers. Its start may first wait up to
// its single-instance claim's patience (15 s, src/App/main.cpp) for a running copy to answer, then reads
// its settings, takes its hot key and maps its panel; a second start that hands over ends within the same.
inline constexpr std::chrono::milliseconds appStarts = 60s;
// An application's accessible tree answers on the accessibility bus and names, shows or says what the test
// looks for: the bus starts the application's bridge on demand and relays every call.
inline constexpr std::chrono::milliseconds accessibleAnswers = 30s;
// A picture on the screen settles: what a window draws after it maps, a compositor's next frame, the end of
// an animation.
inline constexpr std::chrono::milliseconds pictureSettles = 30s;
// The application, a peer, the window manager or the X server does what a key, a click or a request asked:
// a capture lands (its accessibility walk alone may take 6 s, AccessibilityBudgets), the panel opens or
// collapses, a window or a grab goes, the clipboard changes, a dialog opens, a setting is written.
inline constexpr std::chrono::milliseconds reaction = 30s;
// A process starts, or ends: asked to with a signal or a quit, or once a command-line tool has done its work.
// The X server closes its connection once it has seen it go.
inline constexpr std::chrono::milliseconds processStarts = 30s;
inline constexpr std::chrono::milliseconds processEnds = 30s;

// A bound in milliseconds, for Qt's waits that take an int (QProcess, QTest::qWaitFor).
constexpr int ms(std::chrono::milliseconds bound)
{
    return int(bound.count());
}

}  // namespace corvalume::desktop::bound
