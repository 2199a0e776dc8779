#pragma once

// Stand-in for Fakes/FakePermissionService.h, with the same names, over the store's stand-in interface.

#include "Stores/InterimPermissionServing.h"

#include <QStringList>

namespace corvalume {

// Permissions a test sets, with a log of the requests.
class FakePermissionService final : public PermissionServing {
public:
    PermissionStatus status() override
    {
        ++statusReads;
        return current;
    }
    void requestAccessibility() override { log << QStringLiteral("request accessibility"); }
    void requestScreenRecording() override { log << QStringLiteral("request screen recording"); }

    PermissionStatus current{.accessibility = true, .screenRecording = true};
    int statusReads = 0;
    QStringList log;
};

}  // namespace corvalume
