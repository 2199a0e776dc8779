#pragma once

#include "App/AppDelegate.h"

#include <QString>
#include <QStringList>

namespace corvalume {

class Scheduler;

// Starts `program` with `arguments` as a process of its own (an argument list: no shell reads them),
// which outlives this one, and reports on a later turn of the main loop.
class ProcessRelauncher final : public ApplicationRelaunching {
public:
    ProcessRelauncher(Scheduler& scheduler, QString program, QStringList arguments);

    // This executable with the arguments it was started with.
    static ProcessRelauncher forThisProcess(Scheduler& scheduler);

    void relaunch(std::function<void(std::optional<QString> error)> done) override;

private:
    Scheduler& m_scheduler;
    QString m_program;
    QStringList m_arguments;
};

}  // namespace corvalume
