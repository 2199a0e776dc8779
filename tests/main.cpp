// Unit tests run without a display: an offscreen application, so QImage, fonts and QClipboard work.
#include <QGuiApplication>
#include <QStandardPaths>

#include "Services/ImageDecodingLimit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    corvalume::installImageDecodingLimit();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
