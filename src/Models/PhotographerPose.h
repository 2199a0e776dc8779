#pragma once

namespace corvalume {

// The mascot's pose, following the capture pipeline.
enum class PhotographerPose {
    idle,      // nothing in flight
    framing,   // a capture is being taken
    holding,   // the captured shot waits on the floating card
    shelving,  // the card flies into the shelf
};

// The first rule that holds: landing with a pending shot, a pending shot, a capture in flight, else idle.
constexpr PhotographerPose resolvePhotographerPose(bool isCapturing, bool hasPendingShot, bool isLanding)
{
    if (isLanding && hasPendingShot)
        return PhotographerPose::shelving;
    if (hasPendingShot)
        return PhotographerPose::holding;
    if (isCapturing)
        return PhotographerPose::framing;
    return PhotographerPose::idle;
}

}  // namespace corvalume
