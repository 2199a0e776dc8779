/*
 * Calls droppedFile::read with a URL, a byte budget, a fake file system and a time bound, then
 * checks the bytes or the import error it returns. Each case gets a fresh fake. After each read
 * the test also checks that at most one byte past the budget was read and that no single read
 * asked for more than 1 MiB.
 */
#include "Services/DroppedFile.h"

#include "Fakes/FakeLocalFileSystem.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using Kind = FakeLocalFileSystem::Kind;

constexpr qint64 mebibyte = 1'048'576;

TEST(DroppedFile, ReadsOnlyLocalRegularFilesWithinTheBudget)
{
    struct Case {
        const char* name;
        QString url;
        std::optional<FakeLocalFileSystem::Entry> file;  // at /drop/shot.png; none: missing
        qint64 budget;
        std::optional<CaptureImportError> error;  // none: the file's bytes come back
        // The hung case lowers this to 1 ms so its time-out comes quickly.
        std::chrono::milliseconds bound = droppedFile::openingBound;
    };
    const QByteArray small(10, 'a');
    // 2.5 MiB is 2,621,440 bytes, so with each request capped at 1 MiB the read needs at least
    // three requests, all inside a 3 MiB budget.
    const QByteArray large(qsizetype(2.5 * mebibyte), 'b');
    const std::vector<Case> cases = {
        {"local disk", u"file:///drop/shot.png"_s, {{Kind::localFile, small}}, 100, std::nullopt},
        {"localhost", u"file://localhost/drop/shot.png"_s, {{Kind::localFile, small}}, 100, std::nullopt},
        {"exactly the budget", u"file:///drop/shot.png"_s, {{Kind::localFile, small}}, 10, std::nullopt},
        {"large file in 1 MiB reads", u"file:///drop/shot.png"_s, {{Kind::localFile, large}}, 3 * mebibyte,
         std::nullopt},
        {"network mount", u"file:///drop/shot.png"_s, {{Kind::networkFile, small}}, 100,
         CaptureImportError::unavailableLocalFile},
        {"FIFO or device", u"file:///drop/shot.png"_s, {{Kind::specialFile, small}}, 100,
         CaptureImportError::unavailableLocalFile},
        {"missing file", u"file:///drop/shot.png"_s, std::nullopt, 100, CaptureImportError::unavailableLocalFile},
        {"hung probe is bounded", u"file:///drop/shot.png"_s, {{Kind::hung, small}}, 100,
         CaptureImportError::unavailableLocalFile, 1ms},
        {"reported size over the budget", u"file:///drop/shot.png"_s, {{Kind::localFile, small}}, 9,
         CaptureImportError::inputTooLarge},
        {"grew past the budget after opening", u"file:///drop/shot.png"_s,
         {{Kind::localFile, QByteArray(500, 'c'), 10}}, 100, CaptureImportError::inputTooLarge},
        {"another host", u"file://server/drop/shot.png"_s, {{Kind::localFile, small}}, 100,
         CaptureImportError::unavailableLocalFile},
        {"not an image name", u"file:///drop/shot.png.txt"_s, {{Kind::localFile, small}}, 100,
         CaptureImportError::unavailableLocalFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto files = std::make_shared<FakeLocalFileSystem>();
        if (c.file) {
            files->add(u"/drop/shot.png"_s, *c.file);
            // The same entry also sits under a .txt name, so the not-an-image case fails on its
            // name alone, not because the file is absent.
            files->add(u"/drop/shot.png.txt"_s, *c.file);
        }
        const Result<QByteArray, CaptureImportError> read = droppedFile::read(QUrl(c.url), c.budget, files, c.bound);
        // Called only after read has returned, so in the hung case read must give up within its
        // bound on its own.
        files->release();
        if (c.error) {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), *c.error);
        } else {
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(*read, c.file->bytes);
        }
        // For the 500-byte file under a budget of 100, at most 101 bytes may be read, so the read
        // stops long before the end.
        EXPECT_LE(files->bytesRead(), c.budget + 1);
        for (const qint64 request : files->readRequests())
            EXPECT_LE(request, mebibyte);
    }
}

}  // namespace
