/*
 * Checks the frame, alpha, visual progress and flash sampled along the capture card's animations:
 * the entrance (from nothing or from the captured window), the flight into an end frame, and the
 * slide back. Every function clamps its progress to 0..1. The ends have to come out exactly, not
 * just nearly.
 */
#include "Presentation/CaptureCardMotion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvalume;
using CaptureCardMotion::Sample;

namespace {

// The entrance table passes a looser 1e-6 because its expected frames are written from rounded
// decimals.
void expectSample(const Sample& actual, const Sample& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.frame.x(), expected.frame.x(), tolerance);
    EXPECT_NEAR(actual.frame.y(), expected.frame.y(), tolerance);
    EXPECT_NEAR(actual.frame.width(), expected.frame.width(), tolerance);
    EXPECT_NEAR(actual.frame.height(), expected.frame.height(), tolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
    EXPECT_NEAR(actual.visualProgress, expected.visualProgress, tolerance);
    EXPECT_NEAR(actual.flash, expected.flash, tolerance);
}

const QRectF target(586, 291, 268, 218);
const QRectF source(100, 200, 800, 500);

struct MotionCase {
    const char* name;
    double progress;
    Sample expected;
};

TEST(CaptureCardMotion, EntranceWithoutSourceScalesAndFadesIn)
{
    // Without a source, the card starts at 89 % of the target's width and height (238.52 = 0.89 ×
    // 268). It grows along the cubic ease-out 1 − (1 − p)³, which gives 0.271 at 0.1 and 0.578125
    // at 0.25. Alpha rises linearly to 1 by a quarter of the way, so it is 0.4 at 0.1. Visual
    // progress stays 1 and no flash shows.
    const std::vector<MotionCase> cases = {
        {"start", 0, {{600.74, 292.99, 238.52, 194.02}, 0, 1, 0}},
        {"before progress is negative", -3, {{600.74, 292.99, 238.52, 194.02}, 0, 1, 0}},
        {"alpha 0.4 at 0.1", 0.1, {{600.74 - 14.74 * 0.271, 292.99 - 1.99 * 0.271, 238.52 + 29.48 * 0.271,
                                    194.02 + 23.98 * 0.271}, 0.4, 1, 0}},
        {"opaque from a quarter", 0.25, {{600.74 - 14.74 * 0.578125, 292.99 - 1.99 * 0.578125,
                                          238.52 + 29.48 * 0.578125, 194.02 + 23.98 * 0.578125}, 1, 1, 0}},
        {"end", 1, {target, 1, 1, 0}},
        {"beyond the end", 7, {target, 1, 1, 0}},
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectSample(CaptureCardMotion::entrance(std::nullopt, target, c.progress), c.expected, 1e-6);
    }
}

TEST(CaptureCardMotion, EntranceFromTheWindowFlashesThenMoves)
{
    // Linear interpolation from source to target by a share, used to state where the card should
    // be during the move.
    auto along = [](double share) {
        return QRectF(source.x() + (target.x() - source.x()) * share, source.y() + (target.y() - source.y()) * share,
                      source.width() + (target.width() - source.width()) * share,
                      source.height() + (target.height() - source.height()) * share);
    };
    // From a window, the first 0.26 of progress is a flash, sin(π · p / 0.26), which peaks at 0.13
    // while the card rests on the source. The remaining 0.74 is the move. At 0.63 the move is half
    // done (0.37 / 0.74), so visual progress reads 0.5 and the frame has covered the eased 1 −
    // 0.5³ = 0.875.
    const std::vector<MotionCase> cases = {
        {"start rests on the window", 0, {source, 1, 0, 0}},
        {"flash peaks at 0.13", 0.13, {source, 1, 0, 1}},
        {"flash rising", 0.065, {source, 1, 0, std::sin(M_PI / 4)}},
        {"flash over at 0.26, still on the window", 0.26, {source, 1, 0, 0}},
        {"halfway through the move covers 87.5 %", 0.63, {along(0.875), 1, 0.5, 0}},
        {"end", 1, {target, 1, 1, 0}},
        {"below zero", -1, {source, 1, 0, 0}},
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectSample(CaptureCardMotion::entrance(source, target, c.progress), c.expected);
    }
}

TEST(CaptureCardMotion, FlightArcsUpwardsIntoTheTarget)
{
    const QRectF end(700, 850, 60, 40);
    // Halfway, x, width and height are the midpoints 643, 164 and 129. y is the midpoint 570.5
    // raised by 55: the centres are about 470 apart, so 12 % would be about 56, and the lift is
    // capped at 55.
    const std::vector<MotionCase> cases = {
        {"start", 0, {target, 1, 0, 0}},
        {"halfway, lift capped at 55", 0.5, {{643, 625.5, 164, 129}, 1, 0.5, 0}},
        {"end", 1, {end, 1, 1, 0}},
        {"beyond the end", 1.5, {end, 1, 1, 0}},
        {"before the start", -0.5, {target, 1, 0, 0}},
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectSample(CaptureCardMotion::flight(target, end, c.progress), c.expected);
    }
    // Short hops lift by 12 % of the distance between the centres: 100 points apart, 12 points up.
    const Sample hop = CaptureCardMotion::flight({0, 0, 10, 10}, {100, 0, 10, 10}, 0.5);
    EXPECT_NEAR(hop.frame.y(), 12, 1e-9);
    EXPECT_NEAR(hop.visualProgress, 0.5, 1e-9);
}

TEST(CaptureCardMotion, SlideBackEasesOutAlongAStraightLine)
{
    const QRectF dropped(1500, 100, 244, 61);
    const QRectF start(300, 600, 244, 61);
    // At half the time the card keeps its size and moves the same share in x and y, so it stays on
    // a straight line. It has covered between 60 % and 90 % of the way.
    const QRectF halfway = CaptureCardMotion::slideBack(dropped, start, 0.5);
    EXPECT_EQ(halfway.size(), start.size());
    const double covered = (dropped.x() - halfway.x()) / (dropped.x() - start.x());
    EXPECT_NEAR((halfway.y() - dropped.y()) / (start.y() - dropped.y()), covered, 1e-9) << "a straight line";
    EXPECT_GT(covered, 0.6) << "most of the way in the first half of the time";
    EXPECT_LT(covered, 0.9);
    EXPECT_EQ(CaptureCardMotion::slideBack(dropped, start, -1), dropped);
    EXPECT_EQ(CaptureCardMotion::slideBack(dropped, start, 2), start);
}

TEST(CaptureCardMotion, EndsAreExact)
{
    // The awkward decimals make any rounding in the interpolation visible, because the ends are
    // compared with EXPECT_EQ.
    const QRectF from(0.1, 0.7, 10.3, 20.9);
    const QRectF to(123.456, 987.654, 28.3, 18.1);
    EXPECT_EQ(CaptureCardMotion::flight(from, to, 1).frame, to);
    EXPECT_EQ(CaptureCardMotion::flight(from, to, 0).frame, from);
    EXPECT_EQ(CaptureCardMotion::entrance(from, to, 1).frame, to);
    EXPECT_EQ(CaptureCardMotion::entrance(std::nullopt, to, 1).frame, to);
    EXPECT_EQ(CaptureCardMotion::slideBack(from, to, 0), from);
    EXPECT_EQ(CaptureCardMotion::slideBack(from, to, 1), to);
}

}  // namespace
