// The capture card's flight as the X server shows it, in a desktop without a compositor, under picom and on
// a screen at device pixel ratio 2 (see the screens entries in tests/CMakeLists.txt). The card's real
// window is followed through the server's own reports of it, on a connection of the test's own, through
// two captures of the fixture: one that lands in the opened shelf, and one with "Open shelf after capture"
// off, where the card vanishes into the notch. The window takes every frame the card asks for, shrinks from
// the resting card down to the landing rectangle, ends there and is gone after its fade; the notch panel's
// outline, which springs open meanwhile, shows every frame the panel draws. A strip of screen pictures of
// each flight goes to acceptance/screens-card-flight-SETUP-{shelf,notch}.png.
#include "AcceptanceSupport.h"
#include "DesktopSupport.h"
#include "PictureStrip.h"
#include "ScreenShots.h"
#include "WindowFollower.h"

#include "Platform/Linux/XcbCompositorWatch.h"
#include "Support/ScreenSpace.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace corvalume::screens;
using namespace Qt::StringLiterals;

namespace {

using Change = WindowFollower::Change;

const QString cardTitle = u"Corvalume capture preview"_s;
const QString panelTitle = u"Corvalume"_s;

std::string text(const QRect& r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Whether every edge of `a` lies within `slack` pixels of the same edge of `b`.
bool near(const QRect& a, const QRect& b, int slack)
{
    return std::abs(a.left() - b.left()) <= slack && std::abs(a.top() - b.top()) <= slack
        && std::abs(a.right() - b.right()) <= slack && std::abs(a.bottom() - b.bottom()) <= slack;
}

// The card's flight as the server showed it: where it rested and every geometry it took after that while
// mapped, and the moment it was unmapped.
struct Flight {
    std::vector<Change> frames;  // the first is the rest
    double gone = 0;
};

// The flight in `changes`, once the card has rested at `preview` at its own size `resting`, clearly left it
// (shrinking more than 2 pixels) and was unmapped; nothing before.
std::optional<Flight> flightOf(const std::vector<Change>& changes, const QRect& preview, const QSize& resting,
                               int slack)
{
    const auto isResting = [&](const Change& c) {
        return c.mapped && near(c.geometry, preview, slack) && std::abs(c.geometry.width() - resting.width()) <= 1
            && std::abs(c.geometry.height() - resting.height()) <= 1;
    };
    const auto reached = std::ranges::find_if(changes, isResting);
    const auto left = std::find_if(reached, changes.end(), [&](const Change& c) {
        return c.mapped && (c.geometry.width() < resting.width() - 2 || c.geometry.height() < resting.height() - 2);
    });
    if (left == changes.end())
        return std::nullopt;
    const auto gone = std::find_if(left, changes.end(), [](const Change& c) { return !c.mapped; });
    if (gone == changes.end())
        return std::nullopt;
    return Flight{{std::prev(left), gone}, gone->time};
}

// Those of `asked` that none of `shown` matches within `slack` pixels, as text.
std::vector<std::string> unseen(const std::vector<QRect>& asked, const std::vector<QRect>& shown, int slack)
{
    std::vector<std::string> missing;
    for (const QRect& frame : asked) {
        if (std::ranges::none_of(shown, [&](const QRect& r) { return near(r, frame, slack); }))
            missing.push_back(text(frame));
    }
    return missing;
}

// The outlines a followed window showed while it was mapped.
std::vector<QRect> shownOutlines(const std::vector<Change>& changes)
{
    std::vector<QRect> shown;
    for (const Change& change : changes) {
        if (change.mapped)
            shown.push_back(change.shown);
    }
    return shown;
}

// The panel frames of the notch panel's geometry trace at `path`, in the y-up screen space.
std::vector<QRectF> tracedPanelFrames(const QString& path)
{
    static const QRegularExpression panel(u" panel=\\(([^,]+), ([^,]+), ([^,]+), ([^)]+)\\)"_s);
    QFile file(path);
    std::vector<QRectF> frames;
    if (!file.open(QIODevice::ReadOnly))
        return frames;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (const QRegularExpressionMatch m = panel.match(QString::fromUtf8(line)); m.hasMatch())
            frames.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                                m.captured(4).toDouble());
    }
    return frames;
}

class CardFlight : public AcceptanceFixture {
protected:
    const ScreenSpace space = ScreenSpace::current();

    double ratio() const { return space.screens().empty() ? 1 : space.screens().front().ratio; }
    int points(double value) const { return int(std::lround(value * ratio())); }

    // Where the window of a card frame of the trace stands on the root, give or take this much: whole
    // points, then whole pixels.
    int slack() const { return int(std::ceil(ratio())) + 1; }

    // The fixture on the primary screen, `size` points large, a little left of its centre and low enough to
    // stay clear of the opened panel, so the card has room on both sides.
    std::optional<Peer> startFixtureOnPrimary(const QString& title, const QSize& size)
    {
        const QRect primary = space.primaryScreen();
        const QPoint at = primary.topLeft()
            + QPoint(primary.width() / 2 - size.width() / 2 - 200, primary.height() - 360 - 80);
        return startPeer(QString::fromUtf8(CORVALUME_FIXTURE_APP),
                         {u"--title"_s, title, u"--size"_s, u"%1x%2"_s.arg(size.width()).arg(size.height()), u"--at"_s,
                          u"%1,%2"_s.arg(at.x()).arg(at.y())});
    }

    // The 28 x 18 points centred on the notch, their top edge on the primary screen's.
    QRect notchLanding() const
    {
        const QRect primary = primaryOnRoot();
        const QSize size(points(28), points(18));
        return {primary.x() + (primary.width() - size.width()) / 2, primary.y(), size.width(), size.height()};
    }

    // The picture of the one thumbnail on the shelf: the thumbnail's frame less its 1-point margin.
    std::optional<QRect> thumbnailPicture(qint64 pid)
    {
        const QRegularExpression thumbnailName(u"^.+, captured .+$"_s);
        std::optional<QRect> picture;
        (void)waitFor([&] {
            for (const AccessibleItem& item : accessibleItems(pid)) {
                if (thumbnailName.match(item.name).hasMatch()) {
                    const int margin = points(1);
                    picture = elementOnRoot(item.frame).adjusted(margin, margin, -margin, -margin);
                }
            }
            return picture.has_value();
        }, bound::accessibleAnswers);
        return picture;
    }

    // Captures the fixture with the shelf opening for the landing or not, follows the card's window from
    // its rest to its vanishing and checks each frame the server shows; leaves the strip of the flight as
    // screens-card-flight-SETUP-{shelf,notch}.
    void flyAndFollow(const QString& setup, bool intoTheShelf)
    {
        const QString name = u"card-flight-"_s + setup + (intoTheShelf ? u"-shelf"_s : u"-notch"_s);
        SCOPED_TRACE(name.toStdString());
        QFile::remove(trace);
        writePreferences(intoTheShelf ? R"({"autoCollapseEnabled": false})"
                                      : R"({"autoCollapseEnabled": false, "openShelfAfterCapture": false})");
        // The card grows out of a window larger than itself in one flight, out of a smaller one in the other.
        const QSize fixtureSize = intoTheShelf ? QSize(640, 360) : QSize(220, 150);
        const std::optional<Peer> fixture = startFixtureOnPrimary(u"Fixture under the flying card"_s, fixtureSize);
        ASSERT_TRUE(fixture) << "the fixture did not show its window";
        const QString panelTrace = config.filePath(u"panel.log"_s);
        QFile::remove(panelTrace);
        appEnvironment = {u"CORVALUME_GEOMETRY_LOG="_s + panelTrace};
        const auto app = startApp();
        ASSERT_TRUE(app) << "the application did not start";
        WindowFollower card(app->pid(), {cardTitle});
        WindowFollower panel(app->pid(), {panelTitle});
        ASSERT_TRUE(waitFor([&] { return card.isFollowing() && panel.isFollowing(); }, bound::reaction))
            << "no connection to the X server";

        ASSERT_TRUE(activateWindow(fixture->window));
        ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));

        // The card rests over the fixture at its own size, then flies and vanishes.
        const std::optional<CardTraceLine> preview = waitForCardPhase(trace, u"preview"_s);
        ASSERT_TRUE(preview) << "no card after Ctrl+Shift+2";
        const QRect previewFrame = onRoot(preview->frame);
        const QSize resting(points(268), points(218));
        // Its pictures, from where it rests up to the top of the screen across the panel's width.
        const QRect primary = primaryOnRoot();
        const int centre = primary.center().x();
        const QRect area = QRect(QPoint(std::min(previewFrame.left(), centre - points(230)), primary.top()),
                                 QPoint(std::max(previewFrame.right(), centre + points(230)), previewFrame.bottom()))
                               .adjusted(-points(16), 0, points(16), points(16))
            & primary;
        const QImage restingPicture = WindowFollower::grab(area);
        card.grabWhenMoved(area);
        std::optional<Flight> flight;
        ASSERT_TRUE(waitFor([&] {
            flight = flightOf(card.changes(), previewFrame, resting, slack());
            return flight.has_value();
        }, bound::reaction))
            << "the card's window did not rest at its preview frame " << text(previewFrame)
            << " at its own size, then shrink and go";
        const Change& rest = flight->frames.front();

        // Nothing of it shows 0.3 s after it went, and it stays gone.
        const double after = flight->gone + 0.3;
        (void)waitFor([&] { return WindowFollower::now() >= after; }, 5000);
        const QImage vanished = WindowFollower::grab(area);
        card.stopGrabbing();
        const std::vector<Change> changes = card.changes();
        EXPECT_FALSE(std::ranges::any_of(changes, [&](const Change& c) { return c.time > flight->gone && c.mapped; }))
            << "a card window is mapped again within 0.3 s after the flight";

        const std::optional<QRect> landing = intoTheShelf ? thumbnailPicture(app->pid()) : notchLanding();
        ASSERT_TRUE(landing) << "no thumbnail on the shelf";

        // From its rest it only shrinks, passing through the sizes between, down to the landing rectangle,
        // and its last frames lie on it.
        const std::vector<Change>& frames = flight->frames;
        const auto grows = std::ranges::adjacent_find(frames, [](const Change& a, const Change& b) {
            return b.geometry.width() > a.geometry.width() + 1 || b.geometry.height() > a.geometry.height() + 1;
        });
        EXPECT_TRUE(grows == frames.end()) << "the card grows from " << text(grows->geometry) << " to "
                                       << text(std::next(grows)->geometry);
        EXPECT_TRUE(std::ranges::any_of(frames, [&](const Change& c) {
            return c.geometry.width() < rest.geometry.width() - 4 && c.geometry.width() > landing->width() + 4
                && c.geometry.height() < rest.geometry.height() - 4 && c.geometry.height() > landing->height() + 4;
        })) << "the card's window jumps from its rest to its end";
        EXPECT_TRUE(near(frames.back().geometry, *landing, 2))
            << "the card's window ends at " << text(frames.back().geometry) << ", not on the landing rectangle "
            << text(*landing);
        const auto onLanding = [&](const Change& c) { return near(c.geometry, *landing, 2); };
        const auto moved = std::find_if_not(std::ranges::find_if(frames, onLanding), frames.end(), onLanding);
        EXPECT_TRUE(moved == frames.end()) << "after it arrived the card moves to " << text(moved->geometry);

        // Every frame of its entrance and flight, the window took as it was asked.
        std::vector<QRect> asked;
        for (const CardTraceLine& line : readCardTrace(trace)) {
            if (line.phase == u"entrance"_s || line.phase == u"flight"_s)
                asked.push_back(onRoot(line.frame));
        }
        ASSERT_FALSE(asked.empty()) << "the card's trace holds no frame of its entrance or flight";
        const std::vector<std::string> missing = unseen(asked, shownOutlines(changes), slack());
        EXPECT_TRUE(missing.empty()) << missing.size() << " of the card's " << asked.size()
                                     << " frames of its entrance and flight never showed, the first: "
                                     << (missing.empty() ? "" : missing.front());
        // And the panel's outline, which springs open for the landing, showed every frame it drew.
        std::vector<QRect> panelFrames;
        for (const QRectF& frame : tracedPanelFrames(panelTrace))
            panelFrames.push_back(onRoot(frame));
        ASSERT_FALSE(panelFrames.empty()) << "the panel's trace holds no frame";
        const std::vector<std::string> missingPanel = unseen(panelFrames, shownOutlines(panel.changes()), slack());
        EXPECT_TRUE(missingPanel.empty()) << missingPanel.size() << " of the panel's " << panelFrames.size()
                                          << " frames never showed, the first: "
                                          << (missingPanel.empty() ? "" : missingPanel.front());

        std::vector<StripFrame> pictures{{restingPicture, u"resting"_s}};
        std::ranges::copy(spreadFrames(card.pictures(), flight->gone, 9), std::back_inserter(pictures));
        pictures.push_back({vanished, u"0.3 s after it went"_s});
        savePicture(name, strip(pictures));
        EXPECT_EQ(terminate(*app), 0);
    }

    void flyBoth(const QString& setup)
    {
        flyAndFollow(setup, true);
        flyAndFollow(setup, false);
    }
};

TEST_F(CardFlight, WithoutACompositor)
{
    ASSERT_FALSE(XcbCompositorWatch().isCompositing()) << "run in the desktop without a compositor: ctest -L screens";
    ASSERT_EQ(ratio(), 1);
    flyBoth(u"plain"_s);
}

TEST_F(CardFlight, UnderPicom)
{
    ASSERT_TRUE(XcbCompositorWatch().isCompositing()) << "run in the desktop with picom: ctest -L screens";
    flyBoth(u"picom"_s);
}

TEST_F(CardFlight, AtRatioTwo)
{
    ASSERT_EQ(ratio(), 2) << "run in the scaled desktop: ctest -L screens";
    flyBoth(u"ratio-2"_s);
}

}  // namespace
