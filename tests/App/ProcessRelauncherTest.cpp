/*
 * Checks that ProcessRelauncher reports once, only after the scheduler runs, whether the program
 * started: no reason for an existing executable, and a non-empty reason for a missing path or a
 * folder.
 */
#include "App/ProcessRelauncher.h"

#include "Fakes/ManualScheduler.h"

#include <QString>

#include <gtest/gtest.h>

namespace corvalume {
namespace {

TEST(ProcessRelauncherTest, ReportsOnALaterTurnWhetherTheProgramStarted)
{
    struct Case {
        const char* name;
        QString program;
        bool starts;
    };
    const Case cases[] = {
        {"program exists", QStringLiteral("/bin/true"), true},
        {"program missing", QStringLiteral("/nonexistent/corvalume"), false},
        {"not a program", QStringLiteral("/"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler scheduler;
        ProcessRelauncher relauncher(scheduler, c.program, {QStringLiteral("--an argument; with spaces")});
        int reports = 0;
        std::optional<QString> error;
        relauncher.relaunch([&](std::optional<QString> reason) {
            ++reports;
            error = std::move(reason);
        });
        // The report never comes from inside relaunch; it arrives on a later turn of the
        // scheduler.
        EXPECT_EQ(reports, 0);
        scheduler.runUntilIdle();
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(!error.has_value(), c.starts);
        if (error) {
            EXPECT_FALSE(error->isEmpty());
        }
    }
}

}  // namespace
}  // namespace corvalume
