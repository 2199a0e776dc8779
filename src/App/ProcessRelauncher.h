#pragma once

#include "App/AppDelegate.h"

#include <QString>
#include <QStringList>

namespace corvalume {

class Scheduler;
class SingleInstance;

// Starts `program` with `arguments` as a process of its own (an argument list: no shell reads them),
// which outlives this one, and reports on a later turn of the main loop. With `instance`, this running
// instance hands its place to the new process: from just before it starts, later starts (the new process
// first) wait for this one to end instead of handing over to it; if it could not start, they hand over
// again.
class ProcessRelauncher final : public ApplicationRelaunching {
public:
    ProcessRelauncher(Scheduler& scheduler, QString program, QStringList arguments,
                      SingleInstance* instance = nullptr);

    // This executable with the arguments it was started with.
    static ProcessRelauncher forThisProcess(Scheduler& scheduler, SingleInstance* instance = nullptr);

    void relaunch(std::function<void(std::optional<QString> error)> done) override;

private:
    Scheduler& m_scheduler;
    QString m_program;
    QStringList m_arguments;
    SingleInstance* m_instance;
};

}  // namespace corvalume
