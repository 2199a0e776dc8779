/*
 * Checks the standard TimingCurve shapes against reference values, including clamping outside 0..1
 * and on NaN. It also checks progress measured against a start time and duration, and EasedValue
 * restarting from its current value when retargeted or jumping when told to.
 */
#include "Support/EasedValue.h"
#include "Support/TimingCurve.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvalume;

namespace {

// Reference values of the standard curves, solved independently (bisection on x(t) to 1e-12).
TEST(TimingCurve, StandardCurvesAtKnownPoints)
{
    struct Row {
        const char* name;
        TimingCurve curve;
        double progress, expected;
    };
    // Ease-in and ease-out mirror each other: 0.31536 + 0.68464 = 1 at the half. Progress below 0
    // or NaN gives 0, and above 1 gives 1.
    const std::vector<Row> rows = {
        {"linear", TimingCurve::linear(), 0.3, 0.3},
        {"ease-out quarter", TimingCurve::easeOut(), 0.25, 0.37814},
        {"ease-out half", TimingCurve::easeOut(), 0.5, 0.68464},
        {"ease-in half", TimingCurve::easeIn(), 0.5, 0.31536},
        {"ease-in-out half", TimingCurve::easeInOut(), 0.5, 0.5},
        {"ease-in-out quarter", TimingCurve::easeInOut(), 0.25, 0.12916},
        {"before the start", TimingCurve::easeOut(), -0.5, 0.0},
        {"past the end", TimingCurve::easeInOut(), 1.5, 1.0},
        {"not a number", TimingCurve::easeOut(), std::nan(""), 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(row.curve.value(row.progress), row.expected, 1e-4);
    }
}

TEST(TimingCurve, EaseOutRisesMonotonicallyAndStaysAheadOfLinear)
{
    const TimingCurve curve = TimingCurve::easeOut();
    double previous = 0;
    // Only interior points 0.01 to 0.99 are checked; both strict inequalities would fail at the
    // ends, where the curve meets the line.
    for (int i = 1; i < 100; ++i) {
        const double p = i / 100.0;
        const double v = curve.value(p);
        EXPECT_GT(v, previous);
        EXPECT_GT(v, p);
        previous = v;
    }
}

TEST(TimingCurve, TimedProgressAgainstTheClock)
{
    const TimingCurve curve = TimingCurve::linear();
    // Start 10 with duration 0.16: 10.08 is half way, so linear gives 0.5; any time before the
    // start gives 0.
    EXPECT_DOUBLE_EQ(curve.valueAt(10.0, 0.16, 9.9), 0.0);
    EXPECT_NEAR(curve.valueAt(10.0, 0.16, 10.08), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(curve.valueAt(10.0, 0.16, 10.16), 1.0);
    EXPECT_DOUBLE_EQ(curve.valueAt(10.0, 0.0, 9.0), 1.0);  // no duration: already there
}

TEST(EasedValue, RetargetMidWayStartsFromTheCurrentValue)
{
    // Duration 0.2 from 5.0, so 5.1 is half way at 0.5. Retargeting at 5.1 restarts from 0.5 with
    // a full 0.2: 5.2 is half way down at 0.25, and 5.3 reaches 0.
    EasedValue value(0.0, 0.2, TimingCurve::linear());
    value.setTarget(1.0, 5.0);
    EXPECT_NEAR(value.value(5.1), 0.5, 1e-9);
    EXPECT_FALSE(value.isSettled(5.1));
    value.setTarget(0.0, 5.1);  // reverse half-way: no jump
    EXPECT_NEAR(value.value(5.1), 0.5, 1e-9);
    EXPECT_NEAR(value.value(5.2), 0.25, 1e-9);
    EXPECT_DOUBLE_EQ(value.value(5.3), 0.0);
    EXPECT_TRUE(value.isSettled(5.3));
}

TEST(EasedValue, ImmediatelyJumpsToTheTarget)
{
    // No curve given, so the default one is used; the jump makes it irrelevant anyway.
    EasedValue value(1.0, 0.15);
    value.setTarget(0.8, 2.0, true);
    EXPECT_DOUBLE_EQ(value.value(2.0), 0.8);
    EXPECT_TRUE(value.isSettled(2.0));
}

}  // namespace
