/*
 * Checks the spring behind the notch's expansion. NotchMotion moves a progress in 0..1 from an
 * initial progress and velocity towards a target along a critically damped curve, sampled by
 * absolute time. retarget restarts it from the sample at that moment. NotchSizeMotion maps each
 * axis of a size to a fraction between its minimum and maximum and runs one such motion per axis.
 */
#include "Presentation/NotchMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvalume;

namespace {

TEST(NotchMotionTest, ConstructionRestsAtTheBoundedProgress)
{
    struct Case {
        double progress;
        double rest;
    };
    // Progress outside the range is clamped, and NaN or infinity become 0. A fresh motion is at
    // rest at any later time.
    for (const Case c : {Case{1.4, 1}, Case{-0.2, 0}, Case{0.3, 0.3}, Case{std::nan(""), 0},
                         Case{std::numeric_limits<double>::infinity(), 0}}) {
        const NotchMotion motion(c.progress, 5);
        EXPECT_EQ(motion.sample(5), (NotchMotion::Sample{c.rest, 0, true})) << c.progress;
        EXPECT_EQ(motion.sample(9), (NotchMotion::Sample{c.rest, 0, true})) << c.progress;
    }
}

TEST(NotchMotionTest, SwingAcrossTheRangeFollowsTheCriticallyDampedCurve)
{
    NotchMotion motion(0, 0);
    EXPECT_EQ(motion.retarget(1, 0), (NotchMotion::Sample{0, 0, false}));
    struct Case {
        double time;
        double progress;
    };
    // The expected values fit 1 − (1 + 40t)·e^(−40t). At t = 0.05 that is 1 − 3e^(−2) ≈ 0.594, and
    // the speed there, 1600 · 0.05 · e^(−2) ≈ 10.8, is checked in the next test.
    for (const Case c : {Case{1.0 / 60, 0.14}, Case{0.05, 0.594}, Case{0.1, 0.908}}) {
        const NotchMotion::Sample s = motion.sample(c.time);
        EXPECT_NEAR(s.progress, c.progress, 0.005) << c.time;
        EXPECT_GT(s.velocity, 0) << c.time;
        EXPECT_FALSE(s.isSettled) << c.time;
    }
    EXPECT_FALSE(motion.sample(0.246).isSettled);
    // Between 0.246 and 0.248 the sample snaps to exactly the target with zero velocity and
    // reports itself settled.
    EXPECT_EQ(motion.sample(0.248), (NotchMotion::Sample{1, 0, true}));
    // A time before the aim counts as the aim itself.
    EXPECT_EQ(motion.sample(-3), motion.sample(0));
}

TEST(NotchMotionTest, ReaimingHalfWayCarriesPositionAndSpeedOver)
{
    NotchMotion motion(0, 0);
    motion.retarget(1, 0);
    const NotchMotion::Sample before = motion.sample(0.05);
    EXPECT_NEAR(before.velocity, 10.8, 0.1);
    // Retargeting returns the sample at that instant and stores it as the new start, so position
    // and velocity carry over without a jump.
    const NotchMotion::Sample turned = motion.retarget(0, 0.05);
    EXPECT_EQ(turned, before);
    EXPECT_EQ(motion.initialProgress, before.progress);
    EXPECT_EQ(motion.initialVelocity, before.velocity);
    // Still moving up briefly, then back down, never a jump.
    EXPECT_GT(motion.sample(0.06).progress, before.progress);
    double previous = motion.sample(0.06).progress;
    for (double t = 0.07; t < 0.5; t += 1.0 / 60) {
        const double now = motion.sample(t).progress;
        EXPECT_LT(std::abs(now - previous), 0.2) << t;
        previous = now;
    }
    EXPECT_EQ(motion.sample(0.6), (NotchMotion::Sample{0, 0, true}));
}

TEST(NotchMotionTest, ReduceMotionJumpsToTheTarget)
{
    NotchMotion motion(0, 0);
    motion.retarget(1, 0);
    // With reduce motion the target arrives at once and is settled. A target of 7 is clamped to 1.
    EXPECT_EQ(motion.retarget(0, 0.03, true), (NotchMotion::Sample{0, 0, true}));
    EXPECT_EQ(motion.retarget(7, 0.04, true), (NotchMotion::Sample{1, 0, true}));
}

TEST(NotchMotionTest, NeverReportsMotionFurtherOutOfRange)
{
    // Flung downwards towards a target inside the range: pinned at 0 while the raw value is below it.
    NotchMotion flung(0.1, 0);
    // target and initialVelocity are set directly here so that the raw curve leaves 0..1.
    flung.target = 0.5;
    flung.initialVelocity = -60;
    const NotchMotion::Sample pinned = flung.sample(0.01);
    // While the raw value is below the range, the sample is pinned to 0 with zero velocity and is
    // still unsettled. Once the motion is carried past its target's own bound, it is reported at
    // rest on that bound.
    EXPECT_EQ(pinned, (NotchMotion::Sample{0, 0, false}));

    // Flung past its own bound: the bound, at rest.
    NotchMotion overshoot(0.9, 0);
    overshoot.target = 1;
    overshoot.initialVelocity = 80;
    EXPECT_EQ(overshoot.sample(0.01), (NotchMotion::Sample{1, 0, true}));
}

TEST(NotchSizeMotionTest, AimsEachAxisAtItsFraction)
{
    // The arguments are the current size, the minimum, the maximum and the start time.
    NotchSizeMotion motion(QSizeF(226, 32), QSizeF(226, 32), QSizeF(440, 480), 0);
    EXPECT_EQ(motion.sample(0), (NotchSizeMotion::Sample{QSizeF(226, 32), QPointF(0, 0), true}));
    const NotchSizeMotion::Sample start = motion.retarget(QSizeF(440, 180), 0);
    EXPECT_EQ(start.size, QSizeF(226, 32));
    EXPECT_FALSE(start.isSettled);
    EXPECT_EQ(motion.widthMotion.target, 1);
    // Height aims at (180 − 32) / (480 − 32) = 148 / 448 ≈ 0.330. Width aims at its maximum,
    // fraction 1.
    EXPECT_NEAR(motion.heightMotion.target, 0.330, 0.001);
    const NotchSizeMotion::Sample midway = motion.sample(0.05);
    EXPECT_GT(midway.velocity.x(), 0);
    EXPECT_GT(midway.velocity.y(), 0);
    const NotchSizeMotion::Sample settled = motion.sample(1);
    EXPECT_TRUE(settled.isSettled);
    EXPECT_NEAR(settled.size.width(), 440, 1e-9);
    EXPECT_NEAR(settled.size.height(), 180, 1e-9);
    EXPECT_EQ(settled.velocity, QPointF(0, 0));
}

TEST(NotchSizeMotionTest, StaysWithinItsBounds)
{
    NotchSizeMotion motion(QSizeF(440, 480), QSizeF(226, 32), QSizeF(440, 480), 0);
    // Targets outside the bounds are clamped: 100×10 ends at the minimum, and 900×900 ends at the
    // maximum.
    motion.retarget(QSizeF(100, 10), 0);
    EXPECT_EQ(motion.sample(2).size, QSizeF(226, 32));
    motion.retarget(QSizeF(900, 900), 2);
    EXPECT_EQ(motion.sample(4).size, QSizeF(440, 480));

    // An axis whose minimum is not below its maximum stays at its minimum, settled from the start.
    NotchSizeMotion flat(QSizeF(500, 100), QSizeF(500, 32), QSizeF(440, 480), 0);
    EXPECT_EQ(flat.sample(0).size, QSizeF(500, 100));
    const NotchSizeMotion::Sample aimed = flat.retarget(QSizeF(440, 480), 0);
    EXPECT_EQ(aimed.size.width(), 500);
    EXPECT_FALSE(aimed.isSettled);  // the height still moves
    EXPECT_EQ(flat.sample(3), (NotchSizeMotion::Sample{QSizeF(500, 480), QPointF(0, 0), true}));
}

}  // namespace
