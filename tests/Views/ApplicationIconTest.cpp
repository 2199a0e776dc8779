#include "Views/ApplicationIcon.h"

#include "Views/ShotHoverPreviewView.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// A one-icon theme in a temporary folder, made the current theme while the test runs: the icon
// "org.example.tool" is a plain red square.
class ApplicationIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const QDir theme(folder.filePath(u"corvalume-test"_s));
        ASSERT_TRUE(theme.mkpath(u"48x48/apps"_s));
        QFile index(theme.filePath(u"index.theme"_s));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Test\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
        index.close();
        QImage red(48, 48, QImage::Format_ARGB32);
        red.fill(Qt::red);
        iconFile = theme.filePath(u"48x48/apps/org.example.tool.png"_s);
        ASSERT_TRUE(red.save(iconFile));

        savedPaths = QIcon::themeSearchPaths();
        savedName = QIcon::themeName();
        QIcon::setThemeSearchPaths({folder.path()});
        QIcon::setThemeName(u"corvalume-test"_s);
    }

    void TearDown() override
    {
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setThemeName(savedName);
    }

    QTemporaryDir folder;
    QString iconFile;
    QStringList savedPaths;
    QString savedName;
};

TEST_F(ApplicationIconTest, FoundInTheThemeByPlainNameOnly)
{
    struct Case {
        const char* name;
        QString identifier;
        bool found;
    };
    const Case cases[] = {
        {"the theme's icon", u"org.example.tool"_s, true},
        {"an application the theme does not know", u"org.example.absent"_s, false},
        {"an imported shot has no identifier", QString(), false},
        {"an absolute path is not a name", iconFile, false},
        {"a path climbing out of the theme", u"../corvalume-test/48x48/apps/org.example.tool"_s, false},
        {"a hidden name", u".org.example.tool"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!applicationIcon(c.identifier).isNull(), c.found) << c.name;
}

TEST_F(ApplicationIconTest, TheHoverPreviewShowsTheApplicationsIconInPlaceOfTheSymbol)
{
    const auto redInSlot = [](const QString& identifier) {
        CaptureResult capture;
        capture.appName = u"Tool"_s;
        capture.bundleIdentifier = identifier;
        ShotHoverPreviewView card(capture, std::nullopt, false, u"Copy shot"_s, u"Click shot to open"_s);
        EXPECT_LE(card.appIcon().deviceIndependentSize().width(), 28);
        EXPECT_LE(card.appIcon().deviceIndependentSize().height(), 28);
        const QImage image = card.grab().toImage();
        // The middle of the 28 × 28 slot, 12 in from the card's edge and 2 below the header's top.
        const QColor middle = image.pixelColor(QPoint(12 + 14, 12 + 2 + 14) * image.devicePixelRatio());
        return middle.red() > 200 && middle.green() < 60 && middle.blue() < 60;
    };
    EXPECT_TRUE(redInSlot(u"org.example.tool"_s));
    EXPECT_FALSE(redInSlot(QString())) << "an imported shot shows the symbol";
    EXPECT_FALSE(redInSlot(u"org.example.absent"_s)) << "an unknown application shows the symbol";
}

}  // namespace
