/*
 * Checks SpringMotion four ways: stepping it frame by frame until it settles, its closed-form
 * value against the damped-oscillator solution, a mid-flight retarget that keeps position and
 * velocity, and an immediate retarget that jumps. ManualFrameClock and ManualFrameTicker drive the
 * frames, so time moves only when the test runs them.
 */
#include "Support/Spring.h"

#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvalume;

namespace {

TEST(Spring, StepsToItsTargetAndSettles)
{
    struct Row {
        const char* name;
        SpringParameters parameters;
        bool overshoots;
    };
    // From the closed-form check below, the first parameter is the response and the second the
    // damping ratio. Only the ratio below 1 is expected to overshoot.
    const std::vector<Row> rows = {
        {"bouncy pose spring", {0.28, 0.78}, true},
        {"critically damped", {0.3, 1.0}, false},
        {"overdamped", {0.3, 1.6}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ManualFrameClock clock;
        ManualFrameTicker ticker;
        SpringMotion spring(row.parameters, 0.0, clock.now());
        spring.retarget(1.0, clock.now());
        double highest = 0;
        // Records the highest value seen and stops the ticker once the spring settles, so frames
        // is the count it took; 120 frames is the two-second limit.
        ticker.onFrame = [&] {
            highest = std::max(highest, spring.value(clock.now()));
            if (spring.isSettled(clock.now()))
                ticker.stop();
        };
        ticker.start();
        const int frames = ticker.runFrames(clock);
        EXPECT_LT(frames, 120);  // settled within two seconds of frames
        EXPECT_NEAR(spring.value(clock.now()), 1.0, 1e-3);
        // Overshoot counts only above 1 + 1e-3, so settling noise is not mistaken for it.
        EXPECT_EQ(highest > 1.0 + 1e-3, row.overshoots);
    }
}

TEST(Spring, ClosedFormMatchesTheUnderdampedSolution)
{
    // x(t) = e^(−ζω t)·cos(ω_d t) from rest at displacement 1, with ω = 2π/response.
    const SpringParameters parameters{0.5, 0.4};
    SpringMotion spring(parameters, 1.0, 0.0);
    spring.retarget(0.0, 0.0);
    // Response 0.5 gives ω = 4π ≈ 12.57. With ζ = 0.4, ω_d = ω·√0.84.
    const double omega = 2 * M_PI / 0.5;
    const double omegaD = omega * std::sqrt(1 - 0.16);
    for (double t : {0.05, 0.1, 0.25, 0.6}) {
        // The sine term comes from starting at rest; without it the velocity at t = 0 would not be
        // zero.
        const double expected = std::exp(-0.4 * omega * t)
            * (std::cos(omegaD * t) + 0.4 * omega / omegaD * std::sin(omegaD * t));
        EXPECT_NEAR(spring.value(t), expected, 1e-9) << t;
    }
}

TEST(Spring, RetargetMidFlightKeepsPositionAndVelocity)
{
    SpringMotion spring({0.28, 0.78}, 0.0, 0.0);
    spring.retarget(1.0, 0.0);
    const SpringMotion::Sample before = spring.sample(0.1);
    // retarget returns the sample at the moment of the change, which must equal the motion just
    // before it.
    const SpringMotion::Sample atReversal = spring.retarget(0.0, 0.1);
    EXPECT_DOUBLE_EQ(atReversal.value, before.value);
    EXPECT_DOUBLE_EQ(atReversal.velocity, before.velocity);
    // A tenth of a millisecond later the value still follows the old velocity to first order, so
    // the curve has no kink at the reversal.
    EXPECT_NEAR(spring.value(0.1 + 1e-4), before.value + before.velocity * 1e-4, 1e-5);
    EXPECT_DOUBLE_EQ(spring.target(), 0.0);
}

TEST(Spring, ImmediateRetargetJumpsAndRests)
{
    SpringMotion spring({0.28, 0.78}, 0.0, 0.0);
    spring.retarget(1.0, 0.0);
    // The third argument asks for the jump: the value is at the target at once and at rest.
    spring.retarget(0.4, 0.05, true);
    EXPECT_DOUBLE_EQ(spring.value(0.05), 0.4);
    EXPECT_TRUE(spring.isSettled(0.05));
}

}  // namespace
