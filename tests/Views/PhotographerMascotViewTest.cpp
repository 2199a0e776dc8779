// The mascot follows Reduce Motion while it is shown: turning it on or off settles the tilt and the lift
// at once, also in the middle of a change.
#include "Views/PhotographerMascotView.h"

#include "Fakes/FakeMotionPreference.h"
#include "Fakes/ManualFrameClock.h"

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

TEST(PhotographerMascotViewTest, ReduceMotionChangesSettleTiltAndLiftAtOnce)
{
    ManualFrameClock clock;
    FakeMotionPreference motion;
    PhotographerMascotView mascot(clock, motion);

    mascot.setHovered(true);  // idle and hovered: tilts and rises, easing out
    ASSERT_TRUE(mascot.isAnimating());
    clock.advance(0.05);
    ASSERT_NE(mascot.figure().tilt, 0);

    motion.set(true);  // half-way through the ease
    EXPECT_FALSE(mascot.isAnimating());
    EXPECT_EQ(mascot.figure().tilt, 0);
    EXPECT_EQ(mascot.figure().lift, 0);

    motion.set(false);  // the pointer still rests on it
    EXPECT_FALSE(mascot.isAnimating());
    EXPECT_EQ(mascot.figure(), PhotographerFigure::forPose(PhotographerPose::idle, true, false));

    mascot.setPose(PhotographerPose::shelving);
    clock.advance(0.05);
    motion.set(true);
    EXPECT_EQ(mascot.figure(), PhotographerFigure::forPose(PhotographerPose::shelving, true, true))
        << "upright, its print already gone";
}

}  // namespace
