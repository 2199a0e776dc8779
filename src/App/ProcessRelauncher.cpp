#include "App/ProcessRelauncher.h"

#include "App/SingleInstance.h"
#include "Support/Scheduler.h"

#include <QCoreApplication>
#include <QProcess>

namespace corvalume {

ProcessRelauncher::ProcessRelauncher(Scheduler& scheduler, QString program, QStringList arguments,
                                     SingleInstance* instance)
    : m_scheduler(scheduler), m_program(std::move(program)), m_arguments(std::move(arguments)), m_instance(instance)
{
}

ProcessRelauncher ProcessRelauncher::forThisProcess(Scheduler& scheduler, SingleInstance* instance)
{
    return ProcessRelauncher(scheduler, QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1),
                             instance);
}

void ProcessRelauncher::relaunch(std::function<void(std::optional<QString> error)> done)
{
    QProcess process;
    process.setProgram(m_program);
    process.setArguments(m_arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    std::optional<QString> error;
    if (m_instance)
        m_instance->setAnswering(false);
    if (!process.startDetached()) {
        error = process.errorString();
        if (m_instance)
            m_instance->setAnswering(true);
    }
    m_scheduler.post([done = std::move(done), error = std::move(error)] {
        if (done)
            done(error);
    });
}

}  // namespace corvalume
