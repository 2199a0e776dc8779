// Without an X server the window list is empty and a screenshot fails with a sentence.
#include "Platform/Linux/XcbWindowGrabber.h"
#include "Platform/Linux/XcbWindowList.h"

#include <gtest/gtest.h>

using namespace corvalume;

TEST(XcbWithoutDisplay, ListIsEmptyAndScreenshotsFail)
{
    const QByteArray nowhere = ":64999";  // no server listens here
    XcbWindowList list(nowhere);
    EXPECT_FALSE(list.unavailableReason().isEmpty());
    EXPECT_TRUE(list.windows(1234).empty());

    XcbWindowGrabber grabber(XcbWindowGrabber::Composite::whenAvailable, nowhere);
    EXPECT_FALSE(grabber.usesComposite());
    const Result<WindowScreenshot> shot = grabber.grab(0x1234, 1234);
    ASSERT_FALSE(shot);
    EXPECT_EQ(shot.error(), QStringLiteral("Could not connect to the X server."));
}
