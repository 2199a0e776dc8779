/*
 * These tests cover ModuleTextRecognizer, which loads a text-recognition library from a list of
 * candidate paths and reads text from a QImage. When no candidate can be used, recognize returns a
 * failed Result whose error is one sentence naming the module and the reason. The second test uses
 * the module found through modulePaths. It draws a known line of text, reads it back twice, and
 * calls releaseIdle before loading and between rounds.
 */
#include "Platform/Linux/ModuleTextRecognizer.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

TEST(ModuleTextRecognizer, AMissingOrBrokenModuleFailsWithOneSentence)
{
    QTemporaryDir dir;
    const QString notALibrary = dir.filePath(u"libcorvalume-recognition.so"_s);
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared library");
    file.close();

    // reason is a piece of text the error sentence must contain, not the whole sentence.
    struct Case {
        const char* name;
        QStringList candidates;
        QString reason;  // contained in the sentence
    };
    // The three cases cover a missing file, a file that cannot be loaded (whose path must appear
    // in the sentence), and a real library that loads but provides no recognition engine.
    const std::vector<Case> cases = {
        {"absent", {dir.filePath(u"absent/libcorvalume-recognition.so"_s)}, u"(it is not installed)"_s},
        {"not a library", {notALibrary}, notALibrary},
        {"a library that is no recognition module",
         {QLibraryInfo::path(QLibraryInfo::LibrariesPath) + u"/libQt6Core.so.6"_s},
         u"(it does not provide a recognition engine)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleTextRecognizer recognizer(c.candidates);
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        // Two attempts, so a failure is reported the same way on a repeated call, not only on the
        // first.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Result<QString> text = recognizer.recognize(image);
            ASSERT_FALSE(text);
            EXPECT_TRUE(text.error().startsWith(
                u"Text recognition is unavailable: its module libcorvalume-recognition.so could not be loaded ("_s))
                << text.error().toStdString();
            EXPECT_TRUE(text.error().endsWith(u")."_s)) << text.error().toStdString();
            EXPECT_TRUE(text.error().contains(c.reason)) << text.error().toStdString();
        }
    }
}

TEST(ModuleTextRecognizer, TheBuiltModuleReadsText)
{
    const QStringList paths = ModuleTextRecognizer::modulePaths();
    // Fails rather than skips when no module path exists, with the searched paths in the message.
    ASSERT_TRUE(std::ranges::any_of(paths, [](const QString& path) { return QFileInfo::exists(path); }))
        << paths.join(u", "_s).toStdString();
    // A missing first candidate falls through to the next.
    ModuleTextRecognizer recognizer(QStringList{u"/nonexistent/libcorvalume-recognition.so"_s} + paths);

    QImage image(480, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(32);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, u"Corvalume module"_s);
    painter.end();

    recognizer.releaseIdle();  // before the module loads: nothing to release
    for (int round = 0; round < 2; ++round) {
        const Result<QString> text = recognizer.recognize(image);
        ASSERT_TRUE(text) << text.error().toStdString();
        // trimmed, so whitespace or line ends around the recognised text do not count.
        EXPECT_EQ(text->trimmed(), u"Corvalume module"_s);
        recognizer.releaseIdle();  // the next round sets the engine up again
    }
}

}  // namespace
