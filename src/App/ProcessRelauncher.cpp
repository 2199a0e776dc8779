/*
 * Starts a detached copy of a program, silencing the SingleInstance first so the new process does
 * not hand back to this one, and answering again if the start fails; `done` gets the error, or
 * nullopt, from a posted task.
 */
#include "App/ProcessRelauncher.h"

#include "App/SingleInstance.h"
#include "Support/Scheduler.h"

#include "Support/DetachedStart.h"

#include <QCoreApplication>

namespace corvalume {

ProcessRelauncher::ProcessRelauncher(Scheduler& scheduler, QString program, QStringList arguments,
                                     SingleInstance* instance)
    : m_scheduler(scheduler), m_program(std::move(program)), m_arguments(std::move(arguments)), m_instance(instance)
{
}

ProcessRelauncher ProcessRelauncher::forThisProcess(Scheduler& scheduler, SingleInstance* instance)
{
    // mid(1) drops the program name that arguments() puts first.
    return ProcessRelauncher(scheduler, QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1),
                             instance);
}

void ProcessRelauncher::relaunch(std::function<void(std::optional<QString> error)> done)
{
    std::optional<QString> error;
    if (m_instance)
        m_instance->setAnswering(false);
    // Only on failure is answering restored; success leaves this instance silent while it ends.
    if (const Result<qint64> started = startDetached(m_program, m_arguments); !started) {
        error = started.error();
        if (m_instance)
            m_instance->setAnswering(true);
    }
    m_scheduler.post([done = std::move(done), error = std::move(error)] {
        if (done)
            done(error);
    });
}

}  // namespace corvalume
