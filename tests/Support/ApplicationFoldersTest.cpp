// The folders of an installed copy come from its executable's folder alone, wherever the prefix is; only a
// program run from the build folder also looks at what the build and the source tree hold.
#include "Support/ApplicationFolders.h"

#include "Platform/Linux/ModuleTextRecognizer.h"
#include "Support/ResourceLocator.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

TEST(ApplicationFolders, AnInstalledCopyLooksOnlyInsideItsPrefix)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    ASSERT_TRUE(QDir(prefix.path()).mkpath(u"bin"_s));
    const ApplicationFolders installed(prefix.filePath(u"bin"_s));
    EXPECT_FALSE(installed.runsFromBuildTree());
    EXPECT_EQ(installed.dataDirectory(), prefix.filePath(u"share/corvalume"_s));
    // lib/corvalume, or lib/<multiarch>/corvalume where the build was configured for /usr.
    const QString modules = installed.moduleDirectory();
    EXPECT_TRUE(modules.startsWith(prefix.filePath(u"lib/"_s)) && modules.endsWith(u"/corvalume"_s))
        << modules.toStdString();

    EXPECT_EQ(ModuleTextRecognizer::modulePaths(installed), QStringList{modules + u"/libcorvalume-recognition.so"_s});
    const ResourceLocator resources = ResourceLocator::forFolders(installed);
    EXPECT_EQ(resources.installedDirectory(), prefix.filePath(u"share/corvalume"_s));
    EXPECT_EQ(resources.fallbackDirectories(), QStringList{prefix.filePath(u"bin/resources"_s)});
}

TEST(ApplicationFolders, AProgramInTheBuildFolderAlsoUsesWhatTheBuildMade)
{
    const ApplicationFolders built(ApplicationFolders::buildDirectory() + u"/src"_s);
    EXPECT_TRUE(built.runsFromBuildTree());
    const QStringList modules = ModuleTextRecognizer::modulePaths(built);
    ASSERT_EQ(modules.size(), 2);
    EXPECT_EQ(modules.front(), built.moduleDirectory() + u"/libcorvalume-recognition.so"_s);
    EXPECT_TRUE(QFileInfo::exists(modules.back())) << modules.back().toStdString();
    EXPECT_TRUE(ResourceLocator::forFolders(built).fallbackDirectories().contains(
        ApplicationFolders::sourceDirectory() + u"/resources"_s));
}

}  // namespace
