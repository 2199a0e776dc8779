// Unit tests run without a display: an offscreen application, so QImage, fonts, QClipboard and widgets work.
#include <QApplication>
#include <QStandardPaths>

#include "Services/ImageDecodingLimit.h"
#include "Views/Fonts.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    corvalume::installImageDecodingLimit();
    QApplication app(argc, argv);
    corvalume::Fonts::registerApplicationFonts();  // views render with the same fonts everywhere
    return RUN_ALL_TESTS();
}
