// Without an X11 session the keyboard backends say so and fail through their normal paths.
#include "Models/CaptureShortcut.h"
#include "Platform/Linux/XRecordInputMonitor.h"
#include "Platform/Linux/XcbHotKeyGrabber.h"
#include "Platform/Linux/XkbKeyboardLayout.h"
#include "Services/BothShiftShortcutService.h"
#include "Services/GlobalShortcutService.h"

#include "Fakes/ManualScheduler.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // Pushes the earlier value, or no value if the variable was unset, on every call. A null value
    // unsets the variable rather than setting it empty.
    void set(const char* name, const QByteArray& value)
    {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Restores in reverse order, so a name set twice ends with the value it had before the first
    // call.
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }

private:
    // Names are kept as pointers, so they must outlive this object; the test passes string
    // literals.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

TEST(ShortcutBackendsWithoutX11, ReportThemselvesUnavailable)
{
    struct Case {
        const char* name;
        QByteArray display;
        QByteArray sessionType;
        QString reason;
    };
    // With no display, both variables are unset. The Wayland case sets DISPLAY, which shows that a
    // display alone is not enough when the session type is wayland.
    const std::vector<Case> cases = {
        {"no display", QByteArray(), QByteArray(), u"No X11 display is available."_s},
        {"Wayland", ":0", "wayland", u"Corvalume needs an X11 session; Wayland is not supported."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        environment.set("DISPLAY", c.display);
        environment.set("XDG_SESSION_TYPE", c.sessionType);

        XcbHotKeyGrabber grabber;
        EXPECT_FALSE(grabber.isAvailable());
        EXPECT_EQ(grabber.unavailableReason(), c.reason);
        ManualScheduler scheduler;
        GlobalShortcutService hotKey(grabber, scheduler);
        // Registering through an unavailable grabber gives failure code -50 and the fixed
        // diagnostic sentence.
        const RegistrationResult result = hotKey.registerShortcut(CaptureShortcut::defaultShortcut());
        EXPECT_EQ(result, RegistrationResult::failure(-50));
        EXPECT_EQ(result.diagnostic(), u"The system could not register that shortcut (-50). Try another combination."_s);

        auto monitor = std::make_unique<XRecordInputMonitor>();
        EXPECT_FALSE(monitor->isAvailable());
        EXPECT_EQ(monitor->unavailableReason(), c.reason);
        EXPECT_TRUE(monitor->heldState().modifierKeys.empty());
        // The monitor moves into the service, which then refuses to start.
        BothShiftShortcutService bothShift(std::move(monitor));
        EXPECT_FALSE(bothShift.start());

        XkbKeyboardLayout layout;
        EXPECT_FALSE(layout.isAvailable());
        EXPECT_FALSE(layout.character(19).has_value());
        // With no layout available, key 19 has no character, and the default shortcut still
        // displays as "Ctrl+Shift+2".
        EXPECT_EQ(CaptureShortcut::defaultShortcut().displayString(&layout), u"Ctrl+Shift+2"_s);
    }
}

}  // namespace
