#pragma once

#include "Support/Scheduler.h"

#include <QtGlobal>

#include <chrono>

namespace corvalume {

// The hard limits of one accessibility walk. The defaults are the product's; tests may walk with
// smaller ones.
struct AccessibilityBudgets {
    int maximumNodes = 1500;                         // most nodes one walk creates
    int maximumDepth = 40;                           // deepest level visited; the window is level 0
    Duration maximumTime = std::chrono::seconds(6);  // from the start of the walk
    qsizetype maximumCharacters = 250000;            // over all clipped values of one walk
    qsizetype maximumValueCharacters = 8192;         // of one value
    Duration perCallTimeout = std::chrono::milliseconds(120);  // every request to the target
};

}  // namespace corvalume
