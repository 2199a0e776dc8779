/*
 * A process table in which a pid runs only while the test keeps it in `running`.
 */
#pragma once

#include "Platform/ProcessTable.h"

#include <QSet>

namespace corvalume {

class FakeProcessTable final : public ProcessTable {
public:
    bool isRunning(qint32 pid) override { return running.contains(pid); }

    QSet<qint32> running;
};

}  // namespace corvalume
