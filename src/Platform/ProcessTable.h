#pragma once

#include <QtGlobal>

namespace corvalume {

// What the capture needs to know about other processes.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    ProcessTable() = default;
    ProcessTable(const ProcessTable&) = delete;
    ProcessTable& operator=(const ProcessTable&) = delete;

    // True while process `pid` exists and has not terminated (a stopped process still runs).
    virtual bool isRunning(qint32 pid) = 0;
};

}  // namespace corvalume
