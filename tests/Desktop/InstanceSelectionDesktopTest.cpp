// The display's claim on the desktop's real X server: every name of the display reaches the one holder and
// reads its token; of several processes claiming at once exactly one takes it; when the holder's connection
// closes the claim is free; and a selection owner that is not ours gives no token. Each selection stands for
// a process of its own: it has a connection of its own, as a process would.
#include "Platform/Linux/XcbInstanceSelection.h"

#include "DesktopSupport.h"

#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <variant>

using namespace corvalume;
using namespace Qt::StringLiterals;
namespace bound = corvalume::desktop::bound;

namespace {

QByteArray newToken()
{
    // Id128 gives the UUID as 32 hex digits with no braces or dashes, so each claim carries its
    // own token that a Held outcome can be matched against.
    return QUuid::createUuid().toByteArray(QUuid::Id128);
}

// ":N" of the desktop's display, whatever screen DISPLAY names.
QByteArray displayNumber()
{
    // For example, DISPLAY "localhost:10.0" leaves "10.0" after the last colon and then "10"
    // before the dot, while ":1" gives "1".
    QByteArray display = qgetenv("DISPLAY");
    display = display.mid(display.lastIndexOf(':') + 1);
    return display.left(display.indexOf('.') < 0 ? display.size() : display.indexOf('.'));
}

TEST(InstanceSelectionDesktop, EveryNameOfTheDisplayReachesTheOneHolderUntilItsConnectionCloses)
{
    const QByteArray number = displayNumber();
    const QByteArray token = newToken();
    auto holder = std::make_unique<XcbInstanceSelection>(":" + number);
    ASSERT_TRUE(std::holds_alternative<InstanceSelection::Taken>(holder->claim(token)));
    // A second claim by the connection that already holds the selection reports Taken again rather
    // than Held.
    EXPECT_TRUE(std::holds_alternative<InstanceSelection::Taken>(holder->claim(token))) << "held is held";

    std::vector<std::unique_ptr<XcbInstanceSelection>> later;
    // The same display is reached through three names: the bare number, the number with screen 0,
    // and the explicit unix socket. Each is a separate connection and must see the holder's token.
    for (const QByteArray& name : {":" + number, ":" + number + ".0", "unix:" + number}) {
        SCOPED_TRACE(name.toStdString());
        later.push_back(std::make_unique<XcbInstanceSelection>(name));
        const InstanceSelection::Outcome outcome = later.back()->claim(newToken());
        ASSERT_TRUE(std::holds_alternative<InstanceSelection::Held>(outcome));
        EXPECT_EQ(std::get<InstanceSelection::Held>(outcome).token, token);
    }

    // The holder's process ends: the server drops the selection with its connection, and the next claim
    // takes it.
    holder.reset();
    const QByteArray next = newToken();
    // Once the holder's connection is gone, the first later selection takes the claim with a new
    // token, and the last one then reads that new token instead of the old one.
    EXPECT_TRUE(std::holds_alternative<InstanceSelection::Taken>(later.front()->claim(next)));
    const InstanceSelection::Outcome after = later.back()->claim(newToken());
    ASSERT_TRUE(std::holds_alternative<InstanceSelection::Held>(after));
    EXPECT_EQ(std::get<InstanceSelection::Held>(after).token, next);
}

TEST(InstanceSelectionDesktop, OfSeveralStartsAtOnceExactlyOneTakesTheClaim)
{
    constexpr int starts = 6;
    for (int round = 0; round < desktop::rounds(4); ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<XcbInstanceSelection>> selections;
        std::vector<QByteArray> tokens;
        for (int i = 0; i < starts; ++i) {
            // All connections are made before any thread starts, so only the claims themselves
            // race.
            selections.push_back(std::make_unique<XcbInstanceSelection>());
            tokens.push_back(newToken());
        }
        std::vector<InstanceSelection::Outcome> outcomes(starts);
        std::atomic<int> ready = 0;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < starts; ++i) {
            threads.emplace_back(QThread::create([&, i] {
                // This is a spin barrier: each thread counts itself in and waits until all six
                // have done so, so the claims go out as close together as possible.
                ++ready;
                while (ready < starts) {
                }
                outcomes[size_t(i)] = selections[size_t(i)]->claim(tokens[size_t(i)]);
            }));
            threads.back()->start();
        }
        for (const auto& thread : threads)
            ASSERT_TRUE(thread->wait(bound::ms(bound::reaction)));
        int taken = 0;
        QByteArray winner;
        for (int i = 0; i < starts; ++i) {
            if (std::holds_alternative<InstanceSelection::Taken>(outcomes[size_t(i)])) {
                ++taken;
                winner = tokens[size_t(i)];
            }
        }
        // Exactly one claim is Taken in each round, and every claimant that saw Held must have
        // read the winner's token.
        ASSERT_EQ(taken, 1);
        for (const InstanceSelection::Outcome& outcome : outcomes) {
            if (const auto* held = std::get_if<InstanceSelection::Held>(&outcome)) {
                EXPECT_EQ(held->token, winner);
            }
        }
    }
}

TEST(InstanceSelectionDesktop, AnOwnerThatIsNotOursGivesNoToken)
{
    // A foreign client owns the selection through an input-only 1x1 window and publishes whatever
    // it likes in the _CORVALUME_TOKEN property.
    XcbConnection other;
    ASSERT_TRUE(other.isValid());
    xcb_connection_t* c = other.get();
    const quint32 window = xcb_generate_id(c);
    xcb_create_window(c, 0, window, other.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    const quint32 selection = other.atom(XcbInstanceSelection::selectionName().constData());
    const quint32 tokenProperty = other.atom("_CORVALUME_TOKEN");
    ASSERT_TRUE(selection && tokenProperty);
    xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    other.flush();

    // There are four cases: no property at all, a path, 32 repeated letters, and a real token with
    // one extra character. Each must leave the claimant Held with an empty token.
    for (const QByteArray& published : {QByteArray(), QByteArray("../../etc/passwd"), QByteArray(32, 'A'),
                                        newToken() + "0"}) {
        SCOPED_TRACE(published.toStdString());
        if (published.isEmpty())
            xcb_delete_property(c, window, tokenProperty);
        else
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, tokenProperty, XCB_ATOM_STRING, 8,
                                quint32(published.size()), published.constData());
        // The server answers GetInputFocus only after it has handled the property change above, so
        // the claim below sees the new value.
        XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        // Each case gets a fresh selection on its own connection, so it starts as a new process
        // would.
        XcbInstanceSelection start;
        const InstanceSelection::Outcome outcome = start.claim(newToken());
        ASSERT_TRUE(std::holds_alternative<InstanceSelection::Held>(outcome));
        EXPECT_EQ(std::get<InstanceSelection::Held>(outcome).token, QByteArray());
    }
}

}  // namespace
