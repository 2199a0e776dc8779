#pragma once

#include "Platform/FrontApplicationTracker.h"

#include <QMetaMethod>

namespace corvalume {

// A desktop whose front application the test sets and activates.
class FakeFrontApplicationTracker final : public FrontApplicationTracker {
public:
    std::optional<RunningApplication> frontmostApplication() override
    {
        ++frontmostReads;
        return frontmost;
    }

    // Brings `application` to the front and tells whoever observes.
    void activate(const std::optional<RunningApplication>& application)
    {
        frontmost = application;
        Q_EMIT applicationActivated(application);
    }

    // Whether anything still listens for activations.
    bool isObserved() const
    {
        return isSignalConnected(QMetaMethod::fromSignal(&FrontApplicationTracker::applicationActivated));
    }

    std::optional<RunningApplication> frontmost;
    int frontmostReads = 0;
};

}  // namespace corvalume
