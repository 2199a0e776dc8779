#pragma once

#include "App/NotchViewParts.h"
#include "Fakes/FakeGlobalInputMonitor.h"
#include "Fakes/FakeHoverCopyBinding.h"
#include "Fakes/ManualFrameTicker.h"
#include "Platform/SharedGlobalInputMonitor.h"
#include "Services/HoverCopyShortcutService.h"

#include <functional>
#include <memory>

namespace corvalume {

// What the notch's views are given, built by the application's own builder over stand-ins: the given
// time, Reduce Motion and file manager, tickers that run only when stepped (unless the caller makes
// others), a Ctrl+C claim whose hot key is refused unless a test lets `binding` accept, and the desktop's
// presses as the test plays them into `desktopInput`. For the gallery, the benches and the tests.
class NotchViewPartsOnFakes {
public:
    NotchViewPartsOnFakes(Scheduler& scheduler, FrameClock& clock, MotionPreference& motion, FileRevealer& fileRevealer,
                          std::function<std::unique_ptr<FrameTicker>()> makeTicker = {},
                          HoverPointer* hoverPointer = nullptr)
        : parts({
              .scheduler = scheduler,
              .clock = clock,
              .motion = motion,
              .fileRevealer = fileRevealer,
              .makeTicker = makeTicker ? std::move(makeTicker)
                                       : [] { return std::unique_ptr<FrameTicker>(std::make_unique<ManualFrameTicker>()); },
              .hoverCopy = hoverCopy,
              .hoverPointer = hoverPointer,
              .watchGlobalInput = [this] { return sharedDesktopInput.subscriber(); },
          })
    {
    }

    NotchViewEnvironment environment() { return parts.environment(); }

private:
    std::unique_ptr<FakeHoverCopyBinding> m_binding = std::make_unique<FakeHoverCopyBinding>();
    std::unique_ptr<FakeGlobalInputMonitor> m_desktopInput = std::make_unique<FakeGlobalInputMonitor>();

public:
    FakeHoverCopyBinding& binding = *m_binding;
    HoverCopyShortcutService hoverCopy{std::move(m_binding)};
    FakeGlobalInputMonitor& desktopInput = *m_desktopInput;
    SharedGlobalInputMonitor sharedDesktopInput{std::move(m_desktopInput)};
    NotchViewParts parts;
};

}  // namespace corvalume
