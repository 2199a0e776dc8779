// Which application a window belongs to, from the facts X11 and /proc give about it. (Following the
// active window needs an X server: see the desktop tests.)
#include "Platform/Linux/XcbFrontApplicationTracker.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Each case passes pid 4242 with isRegular set, and expects an application exactly when an
// identifier is expected. The identifier is the class in lower case, or else the executable. The
// name is the desktop entry's name when that is non-empty, or else the class. Control characters
// are removed from both: ESC and U+009B go, while the printable "[31m" stays.
TEST(XcbFrontApplicationTracker, EveryApplicationGetsAnIdentifierAndAName)
{
    struct Case {
        const char* name;
        QString windowClass, executable;
        std::optional<QString> entryName;
        std::optional<QString> expectedIdentifier, expectedName;
    };
    const std::vector<Case> cases = {
        {"class and desktop entry", u"Firefox-esr"_s, u"firefox-esr"_s, u"Firefox ESR"_s, u"firefox-esr"_s,
         u"Firefox ESR"_s},
        {"class without an entry", u"Gnome-terminal"_s, u"gnome-terminal-"_s, std::nullopt, u"gnome-terminal"_s,
         u"Gnome-terminal"_s},
        {"no class: the executable", QString(), u"xeyes"_s, std::nullopt, u"xeyes"_s, u"xeyes"_s},
        {"empty entry name", u"Tool"_s, u"tool"_s, QString(), u"tool"_s, u"Tool"_s},
        {"control characters in the names", u"Too\x01l\x7f"_s, u"to\u0085ol"_s, u"Tool\x1b[31m Box\u009b"_s, u"tool"_s,
         u"Tool[31m Box"_s},
        {"a class of control characters only", u"\x01\x02"_s, u"xe\x00yes"_s, std::nullopt, u"xeyes"_s, u"xeyes"_s},
        {"neither class nor process", QString(), QString(), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto app = XcbFrontApplicationTracker::identify(4242, true, c.windowClass, c.executable, c.entryName);
        // The ASSERT ends the whole test on a mismatch, so the dereferences below never reach an
        // empty optional.
        ASSERT_EQ(app.has_value(), c.expectedIdentifier.has_value());
        if (!app)
            continue;
        EXPECT_EQ(app->pid, 4242);
        EXPECT_TRUE(app->isRegular);
        EXPECT_EQ(app->bundleIdentifier, c.expectedIdentifier);
        // This checks separately that an identifier is never empty, beyond matching the expected
        // value.
        EXPECT_FALSE(app->bundleIdentifier->isEmpty());
        EXPECT_EQ(app->localizedName, c.expectedName);
    }
}

// pid 0 stands for a window whose process is unknown. It still yields an application from its
// class, and with no class at all it gets fixed placeholder names instead of none.
TEST(XcbFrontApplicationTracker, AWindowOfNoKnownProcessStandsForItsApplication)
{
    const auto named = XcbFrontApplicationTracker::identify(0, true, u"Xmessage"_s, QString(), std::nullopt);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->pid, 0);
    EXPECT_EQ(named->bundleIdentifier, u"xmessage"_s);
    EXPECT_EQ(named->localizedName, u"Xmessage"_s);

    const auto unnamed = XcbFrontApplicationTracker::identify(0, true, QString(), QString(), std::nullopt);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->bundleIdentifier, u"unknown"_s);
    EXPECT_EQ(unnamed->localizedName, u"Unknown application"_s);
}

}  // namespace
