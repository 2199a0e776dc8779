// The settings program the application starts when the user asks for a permission's settings: the running
// desktop's own, started with the page's arguments, holding neither the application's output pipes nor any
// other of its descriptors, and ended with the test that started it, its window with it. The program is a
// stand-in of the test's own, found first on a PATH of the test's own, on a desktop that names itself GNOME,
// so that what is installed here changes nothing.
#include "DesktopSupport.h"

#include "Platform/Linux/FreedesktopPrivacyControls.h"
#include "Services/PermissionService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// Set for the run of this test's program in which the test makes the requests and ends: the folder of the
// stand-in and of what it records.
const char* const standInVariable = "CORVALUME_SETTINGS_STAND_IN";

// Says how it was started (its pid, then one argument per line) in a file named after its pid, then shows a
// window until it is ended, as a settings program does.
const char standInScript[] = R"(#!/bin/sh
{ echo "$$"; printf '%s\n' "$@"; } >"$CORVALUME_SETTINGS_STAND_IN/started-$$.tmp" &&
    mv "$CORVALUME_SETTINGS_STAND_IN/started-$$.tmp" "$CORVALUME_SETTINGS_STAND_IN/started-$$"
exec xmessage -title "Settings stand-in $*" "Settings: $*"
)";

// What the stand-ins recorded: their arguments by pid.
std::map<qint64, QStringList> startedStandIns(const QString& folder)
{
    std::map<qint64, QStringList> started;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({u"started-*"_s}, QDir::Files)) {
        if (name.endsWith(u".tmp"_s))
            continue;
        QFile record(dir.filePath(name));
        if (!record.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromLocal8Bit(record.readAll()).split(u'\n');
        lines.removeLast();  // after the last line break
        const qint64 pid = lines.takeFirst().toLongLong();
        started[pid] = lines;
    }
    return started;
}

QString linkOf(const QString& path)
{
    return QFile::symLinkTarget(path);
}

// The part run as a program of its own: asks for both pages, checks what each stand-in holds, and ends
// with both still running.
void requestBothPages(const QString& folder)
{
    FreedesktopPrivacyControls controls;
    PermissionService permissions(controls);
    permissions.requestAccessibility();
    permissions.requestScreenRecording();
    std::map<qint64, QStringList> started;
    ASSERT_TRUE(waitFor([&] { return (started = startedStandIns(folder)).size() == 2; }, bound::processStarts))
        << "the settings program was started " << started.size() << " times";
    for (const auto& [pid, arguments] : started) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // Its input is /dev/null; this program's output goes to pipes, which it does not get.
        const QString fds = u"/proc/%1/fd/"_s.arg(pid);
        EXPECT_EQ(linkOf(fds + u"0"_s), u"/dev/null"_s);
        for (const QString& fd : {u"1"_s, u"2"_s}) {
            EXPECT_NE(linkOf(fds + fd), linkOf(u"/proc/self/fd/"_s + fd));
            EXPECT_EQ(linkOf(fds + fd), u"/dev/null"_s);
        }
    }
}

TEST(SettingsProgram, EachRequestStartsTheDesktopsProgramOnItsPageAndItEndsWithTheTest)
{
    if (qEnvironmentVariableIsSet(standInVariable)) {
        requestBothPages(qEnvironmentVariable(standInVariable));
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(u"bin"_s);
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile script(QDir(bin).filePath(u"gnome-control-center"_s));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly) && script.write(standInScript) > 0);
    script.close();
    ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    // This test again, as a program of its own that asks for the pages and ends with the program running.
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(standInVariable), dir.path());
    environment.insert(u"PATH"_s, bin + u':' + environment.value(u"PATH"_s));
    environment.insert(u"XDG_CURRENT_DESKTOP"_s, u"GNOME"_s);
    inner.setProcessEnvironment(environment);
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    inner.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=%1.%2"_s.arg(QString::fromUtf8(self->test_suite_name()),
                                              QString::fromUtf8(self->name()))});
    ASSERT_TRUE(inner.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(inner.readAllStandardOutput() + inner.readAllStandardError());
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();

    const std::map<qint64, QStringList> started = startedStandIns(dir.path());
    std::vector<QStringList> pages;
    for (const auto& [pid, arguments] : started)
        pages.push_back(arguments);
    std::ranges::sort(pages);
    EXPECT_EQ(pages, (std::vector<QStringList>{{u"privacy"_s}, {u"universal-access"_s}}));

    // Gone once that test ended, each named in its log, with its window.
    const QSet<qint64> xClients = xClientPids();
    for (const auto& [pid, arguments] : started) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        EXPECT_TRUE(processEnded(pid));
        EXPECT_FALSE(xClients.contains(pid)) << "its window is still open";
        EXPECT_TRUE(output.contains(u"still running: pid %1 "_s.arg(pid))) << output.toStdString();
    }
}

}  // namespace
