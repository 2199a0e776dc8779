/*
 * Checks the small photographer figure: which pose follows from the capture state, how its size
 * grows with expansion, the parameters of each pose, and the timed transitions between two
 * figures. PhotographerTransition samples from a start figure to an end figure by absolute time,
 * along either a pose spring or a hover ease-out. It holds the start figure before its start time.
 */
#include "Presentation/PhotographerFigure.h"

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

TEST(PhotographerPoseTest, ResolvesTheFirstRuleThatHolds)
{
    using P = PhotographerPose;
    struct Case {
        bool capturing, pending, landing;
        P expected;
    };
    // The rules apply in order. Pending and landing give shelving, pending alone gives holding,
    // capturing gives framing, and anything else is idle. Landing without a pending shot changes
    // nothing.
    for (const Case c : {Case{false, false, false, P::idle}, Case{true, false, false, P::framing},
                         Case{true, false, true, P::framing}, Case{false, false, true, P::idle},
                         Case{false, true, false, P::holding}, Case{true, true, false, P::holding},
                         Case{false, true, true, P::shelving}, Case{true, true, true, P::shelving}})
        EXPECT_EQ(resolvePhotographerPose(c.capturing, c.pending, c.landing), c.expected)
            << c.capturing << c.pending << c.landing;
}

TEST(PhotographerFigureTest, SizeFollowsTheClampedExpansion)
{
    struct Case {
        double expansion;
        QSizeF size;
    };
    // Expansion is clamped to 0..1. Width is 14 + 12e and height is 1.2 times the width, so 0.5
    // gives 20×24.
    for (const Case c : {Case{-0.3, QSizeF(14, 16.8)}, Case{0, QSizeF(14, 16.8)}, Case{0.5, QSizeF(20, 24)},
                         Case{1, QSizeF(26, 31.2)}, Case{1.7, QSizeF(26, 31.2)}}) {
        const QSizeF size = PhotographerFigure::size(c.expansion);
        EXPECT_NEAR(size.width(), c.size.width(), 1e-9) << c.expansion;
        EXPECT_NEAR(size.height(), c.size.height(), 1e-9) << c.expansion;
    }
}

TEST(PhotographerFigureTest, PoseTable)
{
    using P = PhotographerPose;
    struct Case {
        P pose;
        bool hovered, reduceMotion;
        double tilt, lift, cameraLift, eyeHeight;
        QPointF printCentre;
        double printRotation, printScale, printOpacity;
    };
    // Hover tilts the idle figure by −5 and lifts it by 2, and shelving tilts it by 5, but none of
    // these shows under reduce motion. Framing sets camera lift −22 and eye height 5 instead of 9
    // in every row. Only holding shows the print at full opacity. Shelving moves the print to (76,
    // 112), turns it by 14 and scales it to 0.32, with opacity 0.
    const Case cases[] = {
        {P::idle, false, false, 0, 0, 0, 9, {73, 85}, -10, 1, 0},
        {P::idle, true, false, -5, 2, 0, 9, {73, 85}, -10, 1, 0},
        {P::idle, true, true, 0, 0, 0, 9, {73, 85}, -10, 1, 0},
        {P::framing, true, false, 0, 0, -22, 5, {73, 85}, -10, 1, 0},
        {P::framing, false, true, 0, 0, -22, 5, {73, 85}, -10, 1, 0},
        {P::holding, true, false, 0, 0, 0, 9, {73, 85}, -10, 1, 1},
        {P::shelving, false, false, 5, 0, 0, 9, {76, 112}, 14, 0.32, 0},
        {P::shelving, true, true, 0, 0, 0, 9, {76, 112}, 14, 0.32, 0},
    };
    for (const Case& c : cases) {
        const PhotographerFigure f = PhotographerFigure::forPose(c.pose, c.hovered, c.reduceMotion);
        // The field order is tilt, lift, camera lift, eye height, print centre, rotation, scale,
        // opacity.
        const PhotographerFigure expected{c.tilt,          c.lift,          c.cameraLift, c.eyeHeight, c.printCentre,
                                          c.printRotation, c.printScale, c.printOpacity};
        EXPECT_EQ(f, expected) << int(c.pose) << c.hovered << c.reduceMotion;
    }
}

TEST(PhotographerTransitionTest, PoseSpringOvershootsThenRests)
{
    const auto framing = PhotographerFigure::forPose(PhotographerPose::framing, false, false);
    const auto idle = PhotographerFigure::forPose(PhotographerPose::idle, false, false);
    // The arguments are the start figure, the end figure, the start time and the curve.
    const PhotographerTransition t{idle, framing, 10, PhotographerTransition::Curve::poseSpring};
    EXPECT_EQ(t.sample(10), idle);
    EXPECT_EQ(t.sample(9), idle);
    double deepest = 0;
    // Samples at 120 Hz for 0.4 s to find the lowest camera lift, which must pass −22 by less than
    // 3.
    for (double time = 10; time < 10.4; time += 1.0 / 120)
        deepest = std::min(deepest, t.sample(time).cameraLift);
    EXPECT_LT(deepest, -22);  // the camera swings a little past its raised place
    EXPECT_GT(deepest, -25);
    EXPECT_FALSE(t.isFinished(10.3));
    EXPECT_TRUE(t.isFinished(10.7));
    EXPECT_EQ(t.sample(10.7), framing);
}

TEST(PhotographerTransitionTest, HoverEasesOutOverASixthOfASecond)
{
    const auto rest = PhotographerFigure::forPose(PhotographerPose::idle, false, false);
    const auto hovered = PhotographerFigure::forPose(PhotographerPose::idle, true, false);
    const PhotographerTransition t{rest, hovered, 0, PhotographerTransition::Curve::hoverEaseOut};
    // Within 0.08 s the hover covers more than 60 % of its change, and it is finished by 0.16 s.
    EXPECT_GT(t.fraction(0.08), 0.6);  // ease-out: most of the way in the first half
    EXPECT_LT(t.fraction(0.08), 1);
    EXPECT_LT(t.fraction(0.04), t.fraction(0.08));
    EXPECT_EQ(t.sample(0.16), hovered);
    EXPECT_TRUE(t.isFinished(0.16));
}

TEST(PhotographerTransitionTest, PrintOpacityStaysInRangeWhileTheSpringOvershoots)
{
    const auto holding = PhotographerFigure::forPose(PhotographerPose::holding, false, false);
    const auto shelving = PhotographerFigure::forPose(PhotographerPose::shelving, false, false);
    const PhotographerTransition t{holding, shelving, 0, PhotographerTransition::Curve::poseSpring};
    // The pose spring carries values such as the camera lift past their targets, yet print
    // opacity, going from 1 to 0, must stay within 0..1 at every sample.
    for (double time = 0; time < 0.5; time += 1.0 / 120) {
        const PhotographerFigure f = t.sample(time);
        EXPECT_GE(f.printOpacity, 0) << time;
        EXPECT_LE(f.printOpacity, 1) << time;
    }
}

}  // namespace
