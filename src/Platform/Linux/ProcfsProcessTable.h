#pragma once

#include "Platform/ProcessTable.h"

namespace corvalume {

// Processes as the kernel lists them under /proc.
class ProcfsProcessTable final : public ProcessTable {
public:
    bool isRunning(qint32 pid) override;
};

}  // namespace corvalume
