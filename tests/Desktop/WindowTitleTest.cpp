// Window titles in the encodings X clients really use: xterm names its window in STRING (Latin-1) or,
// beyond Latin-1, in COMPOUND_TEXT.
#include "DesktopSupport.h"

#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowList.h"
#include "Platform/Linux/XcbWindowProperties.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <xcb/xcb.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// Each case pairs raw COMPOUND_TEXT bytes with the text decodeTextProperty must give, or with none
// where decoding must fail as a whole rather than yield part of the text. In the "list" case the
// NUL between the items stays in the decoded text.
TEST(WindowTitle, CompoundTextIsDecodedByXlib)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"Latin-1 part", "Gr\xfc\xdf" "e caf\xe9", u"Grüße café"_s},
        {"Cyrillic", "\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2", u"Привет"_s},
        {"UTF-8 segment", "Gr\xfc\xdf" "e \x1b%G\xe2\x80\x94\xf0\x9f\x8d\x8e\x1b%@ Probe", u"Grüße —🍎 Probe"_s},
        {"list", QByteArray("one\0two", 7), u"one\0two"_s},
        {"unconvertible", "bad \x1b%G\xff\xfe\x1b%@", std::nullopt},
        {"unknown character set", "\x1b$(Z", std::nullopt},
    };
    for (const Case& c : cases) {
        // All cases share one EXPECT_EQ, so the trace is what names the case that failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeTextProperty(XTextEncoding::compoundText, c.bytes), c.text);
    }
}

// The parameter is a UTF-8 title. titleNames gives each instance its test name by index.
class XtermTitle : public ::testing::TestWithParam<const char*> {};

TEST_P(XtermTitle, ReadsAsTheTitleItWasGiven)
{
    const QString title = QString::fromUtf8(GetParam());
    // Under a UTF-8 locale xterm takes the title as UTF-8 and chooses the property encoding
    // itself. "sleep 60" keeps its window open while the test reads the title.
    PeerProcess xterm(u"xterm"_s, {u"-T"_s, title, u"-e"_s, u"sleep"_s, u"60"_s}, {u"LC_ALL=C.UTF-8"_s});
    const std::optional<quint32> window = xterm.waitForWindow();
    ASSERT_TRUE(window);

    XcbConnection x;
    ASSERT_TRUE(x.isValid());
    // The title is checked twice: once as the raw WM_NAME property, and again through the window
    // list looked up by xterm's pid. Exactly one window must belong to that pid.
    EXPECT_EQ(XcbPropertyRequest(x, *window, XCB_ATOM_WM_NAME).text(), title);

    XcbWindowList list;
    const std::vector<WindowListEntry> entries = list.windows(static_cast<qint32>(xterm.pid()));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().title, title);
}

TEST(WindowTitle, ControlCharactersInARawTitleAreDropped)
{
    // xdotool stores the bytes as they are, as STRING: invalid as UTF-8, they read as Latin-1. The shell's
    // printf makes the bytes, which no argument list of text could carry.
    PeerProcess xterm(u"xterm"_s, {u"-T"_s, u"plain"_s, u"-e"_s, u"sleep"_s, u"60"_s}, {u"LC_ALL=C.UTF-8"_s});
    const std::optional<quint32> window = xterm.waitForWindow();
    ASSERT_TRUE(window);
    // %1 is the window id xterm reported. A nonzero exit of the shell ends the test before
    // anything is read.
    ASSERT_EQ(runTool(u"sh"_s, {u"-c"_s, u"xdotool set_window --name \"$(printf 'Bad\\001Title\\200\\033 end')\" %1"_s.arg(
                                                *window)}).exitCode,
              0);

    XcbWindowList list;
    QString title;
    // Polls within bound::reaction until the pid's single window shows the new name. With zero or
    // several entries the title is cleared, so the loop keeps waiting, and the last title seen is
    // printed on failure.
    ASSERT_TRUE(waitFor([&] {
        const std::vector<WindowListEntry> entries = list.windows(static_cast<qint32>(xterm.pid()));
        title = entries.size() == 1 ? entries.front().title : QString();
        return title.startsWith(u"Bad"_s);
    }, bound::reaction)) << title.toStdString();
    EXPECT_TRUE(title.contains(u"Title"_s) && title.endsWith(u" end"_s)) << title.toStdString();
    // Rejects C0 controls other than tab and newline, and DEL through 0x9f. For example, the byte
    // \200 (0x80), read as Latin-1, would be U+0080, which is inside that range.
    EXPECT_FALSE(std::ranges::any_of(title, [](QChar c) {
        return (c.unicode() < 0x20 && c != u'\t' && c != u'\n') || (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
    })) << qPrintable(title.toUtf8().toHex(' '));
}

// The order and count must match the Values list below, since the name is picked by the
// parameter's index.
const char* const titleNames[] = {"Latin1", "BeyondLatin1", "Cyrillic", "Emoji"};

INSTANTIATE_TEST_SUITE_P(Titles, XtermTitle,
                         ::testing::Values("Grüße café", "Grüße café — Probe", "Привет, мир", "Ernte 🍎 fertig"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return titleNames[info.index]; });

}  // namespace
