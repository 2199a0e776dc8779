// A process runs until it exits: a zombie waiting to be reaped no longer counts.
#include "Platform/Linux/ProcfsProcessTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace corvalume;

TEST(ProcfsProcessTable, RunningExitedAndInvalidProcesses)
{
    ProcfsProcessTable table;
    EXPECT_TRUE(table.isRunning(static_cast<qint32>(QCoreApplication::applicationPid())));
    EXPECT_FALSE(table.isRunning(0));
    EXPECT_FALSE(table.isRunning(-1));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    // Until it is reaped the child is a zombie.
    const bool zombie = QTest::qWaitFor(
        [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
            return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
        },
        5000);
    EXPECT_TRUE(zombie);
    EXPECT_FALSE(table.isRunning(child));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(table.isRunning(child));
}
