/*
 * Drag-and-drop capture import is tested in two stages: snapshot turns QMimeData into a payload
 * synchronously and may refuse it at once, then importCapture decodes and recognises on a worker
 * and answers once through the manual scheduler, which the fixture pumps. A table of drops covers
 * image formats, broken bytes, size limits, text encodings, local files and drops with several
 * items. Each case expects either an error, compared by its description sentence, or a capture
 * compared field by field. Separate tests cover orientation, metadata stripping, recognition
 * notes, payload re-checks, decoders that throw, and silence once the service is destroyed.
 */
#include "Services/CaptureImportService.h"

#include "Fakes/FakeTextRecognizing.h"
#include "Fakes/ManualScheduler.h"
#include "ImportFixtures.h"
#include "Platform/HeifDecoding.h"
#include "Platform/Linux/LibheifDecoder.h"
#include "Platform/Linux/PosixLocalFileSystem.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <variant>

// Readable failure messages for texts.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace corvalume;
using namespace Qt::StringLiterals;
namespace fx = corvalume::fixtures;

namespace {

// These are the exact warning sentences the service adds. Warnings are compared as an ordered
// list, so both wording and order matter.
const QString imageNote = u"Imported image: no accessibility tree was supplied. The image and any accompanying plain "
                          u"text were preserved separately."_s;
const QString textNote = u"Imported plain text: no screenshot or structured accessibility tree was supplied."_s;
const QString ocrNote = u"Text was recognized locally from the imported image with OCR; it is not an accessibility tree."_s;
const QString ocrFailedNote = u"The image was imported, but local text recognition failed. Try another import or add "
                              u"plain-text context."_s;
const QString multiImageNote = u"Only the first image or page of this multi-image file was imported."_s;
const QString severalWithImage = u"This drop contained multiple items; only the first supported image and its "
                                 u"accompanying text were imported."_s;
const QString severalWithoutImage =
    u"This drop contained multiple items; only the first supported text item was imported."_s;
// The fake recognizer answers with this text by default, so image imports expect it as ocrText.
const QString recognised = u"words in the picture"_s;

using ImportResult = Result<CaptureResult, CaptureImportError>;

// Members are constructed in declaration order. The recognizer and the service take the scheduler,
// and the service also takes the recognizer and the decoder, so each must be declared after what
// it uses.
class CaptureImportTest : public ::testing::Test {
protected:
    CaptureImportTest() { recognizer.result = recognised; }

    // Imports `payload` and steps the scheduler until the service answers.
    ImportResult import(CaptureImportPayload payload)
    {
        // The EXPECT inside the callback catches a second answer. The check after the call catches
        // an answer given synchronously, before the scheduler runs.
        std::optional<ImportResult> result;
        service.importCapture(std::move(payload), [&](ImportResult r) {
            EXPECT_FALSE(result) << "answered twice";
            result = std::move(r);
        });
        EXPECT_FALSE(result) << "answered inside the call";
        // When nothing is pending, the loop waits for the worker to post, then runs main-thread
        // work. It gives up after 100 rounds.
        for (int i = 0; i < 100 && !result; ++i) {
            if (scheduler.pendingCount() == 0)
                scheduler.waitForWork();
            scheduler.runUntilIdle();
        }
        if (!result)
            return unexpected(CaptureImportError::unsupportedDrop);  // reported by the check below
        EXPECT_TRUE(result.has_value()) << "never answered";
        return *result;
    }

    // snapshot can already refuse the drop, for example for an unsupported type. Its error is
    // returned unchanged, and only an accepted payload goes on to importCapture.
    ImportResult drop(const QMimeData& data)
    {
        Result<CaptureImportPayload, CaptureImportError> payload = service.snapshot(data);
        if (!payload)
            return unexpected(payload.error());
        return import(std::move(*payload));
    }

    // A failed open is reported, but the path is still returned, so the case that uses it fails
    // later with its own trace.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
        return path;
    }

    ManualScheduler scheduler;
    FakeTextRecognizing recognizer{scheduler};
    LibheifDecoder heif;
    CaptureImportService service{scheduler, recognizer, heif, std::make_shared<PosixLocalFileSystem>()};
    QTemporaryDir dir;
};

std::unique_ptr<QMimeData> mime(std::initializer_list<std::pair<QString, QByteArray>> entries)
{
    auto data = std::make_unique<QMimeData>();
    for (const auto& [type, bytes] : entries)
        data->setData(type, bytes);
    return data;
}

QByteArray uriList(const QStringList& uris)
{
    return uris.join(u"\r\n"_s).toUtf8() + "\r\n";
}

// The path is percent-encoded, so "photo one.jpg" appears with %20 in the URI.
QByteArray fileUri(const QString& path)
{
    return QUrl::fromLocalFile(path).toEncoded();
}

// A fully decoded picture's colour, roughly.
char colourAt(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
        return 'w';
    if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
        return 'r';
    if (c.green() > 150 && c.red() < 100 && c.blue() < 100)
        return 'g';
    if (c.blue() > 150 && c.red() < 100 && c.green() < 100)
        return 'b';
    return '?';
}

// A text-only import has no pngData, so the returned image is null and its size is invalid.
QImage pngImage(const CaptureResult& capture)
{
    return capture.pngData ? QImage::fromData(*capture.pngData, "PNG") : QImage();
}

// description must return these sentences verbatim for each error.
TEST(CaptureImportError, DescriptionsAreCompleteSentencesWithLinuxWords)
{
    const std::vector<std::pair<CaptureImportError, QString>> cases = {
        {CaptureImportError::unsupportedDrop, u"Drop a PNG, JPEG, TIFF, or HEIC image, or plain text. Download image "
                                              u"files locally before dropping them."_s},
        {CaptureImportError::inputTooLarge, u"This drop is larger than 32 MB. Export a smaller image or shorten the "
                                            u"accompanying text and try again."_s},
        {CaptureImportError::invalidText,
         u"The dropped text isn't valid UTF-8 plain text. Copy it as plain text and try again."_s},
        {CaptureImportError::unavailableLocalFile, u"The image isn't an available local file. Download it to this "
                                                   u"computer, then drag the image file into Corvalume."_s},
        {CaptureImportError::invalidImage,
         u"Corvalume couldn't read this image. Export it as PNG or JPEG and try again."_s},
        {CaptureImportError::imageTooLarge,
         u"The image exceeds 40 megapixels. Resize it before importing it into Corvalume."_s},
    };
    for (const auto& [error, sentence] : cases)
        EXPECT_EQ(description(error), sentence);
}

// The cases straddle the limit: 8000 × 5000 = 40,000,000 passes, and 8000 × 5001 = 40,008,000 is
// too large. The product of the two maximum qint64 values overflows 64 bits, yet it must still
// come out as imageTooLarge. A width or height of zero or below is invalidImage rather than too
// large.
TEST(CaptureImportLimits, PixelRuleNeverOverflowsAndAcceptsExactlyFortyMegapixels)
{
    struct Case {
        qint64 width, height;
        std::optional<CaptureImportError> error;
    };
    const std::vector<Case> cases = {
        {8000, 5000, std::nullopt},
        {5000, 8000, std::nullopt},
        {40'000'000, 1, std::nullopt},
        {1, 1, std::nullopt},
        {8000, 5001, CaptureImportError::imageTooLarge},
        {40'000'001, 1, CaptureImportError::imageTooLarge},
        {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), CaptureImportError::imageTooLarge},
        {0, 10, CaptureImportError::invalidImage},
        {10, 0, CaptureImportError::invalidImage},
        {-8000, -5000, CaptureImportError::invalidImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const auto result = CaptureImportService::validatePixelDimensions(c.width, c.height);
        if (c.error)
            EXPECT_EQ(result.error(), *c.error);
        else
            EXPECT_TRUE(result.has_value());
    }
    // 33,554,432 is 32 × 1024 × 1024, the "32 MB" named in the inputTooLarge sentence.
    EXPECT_EQ(CaptureImportService::maximumInputBytes, 33'554'432);
    EXPECT_EQ(CaptureImportService::maximumImagePixels, 40'000'000);
}

// readableTypes lists image types first, then the URI list, then plain text.
TEST(CaptureImportTypes, ReadableTypesListImagesThenFileUrlsThenText)
{
    EXPECT_EQ(CaptureImportService::readableTypes(),
              (QStringList{u"image/png"_s, u"image/tiff"_s, u"image/jpeg"_s, u"image/heic"_s, u"image/heif"_s,
                           u"text/uri-list"_s, u"text/plain"_s}));
}

// Image data must be of a supported type: GIF data alone is refused. Plain text is accepted with
// or without a charset. File URIs count only with no host or localhost and a supported image
// extension in either letter case. Text naming a PDF does not rescue a drop of unsupported files,
// whereas a web link with text is accepted as text. A supported image anywhere in a short list is
// enough.
TEST(CaptureImportTypes, CanImportImagesPlainTextAndLocalImageFiles)
{
    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> data;
        bool expected;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing", mime({}), false});
    cases.push_back({"png data", mime({{u"image/png"_s, "x"}}), true});
    cases.push_back({"heif data", mime({{u"image/heif"_s, "x"}}), true});
    cases.push_back({"gif data only", mime({{u"image/gif"_s, "x"}}), false});
    cases.push_back({"plain text", mime({{u"text/plain"_s, "hello"}}), true});
    cases.push_back({"utf-8 text", mime({{u"text/plain;charset=utf-8"_s, "hello"}}), true});
    cases.push_back({"local png file", mime({{u"text/uri-list"_s, "file:///tmp/a.png\r\n"}}), true});
    cases.push_back({"capital extension", mime({{u"text/uri-list"_s, "file:///tmp/A.PNG\r\n"}}), true});
    cases.push_back({"localhost", mime({{u"text/uri-list"_s, "file://localhost/tmp/a.heic\r\n"}}), true});
    cases.push_back({"remote host", mime({{u"text/uri-list"_s, "file://server/tmp/a.png\r\n"}}), false});
    cases.push_back({"gif file", mime({{u"text/uri-list"_s, "file:///tmp/a.gif\r\n"}}), false});
    cases.push_back({"pdf file with its path as text",
                     mime({{u"text/uri-list"_s, "file:///tmp/a.pdf\r\n"}, {u"text/plain"_s, "/tmp/a.pdf"}}), false});
    cases.push_back({"web link with text",
                     mime({{u"text/uri-list"_s, "https://example.org/\r\n"}, {u"text/plain"_s, "https://example.org/"}}),
                     true});
    cases.push_back({"second file is an image",
                     mime({{u"text/uri-list"_s, "file:///tmp/a.txt\r\nfile:///tmp/b.jpg\r\n"}}), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptureImportService::canImport(*c.data), c.expected);
    }
}

// What an import must produce; compared field by field.
struct Expected {
    QString name = u"Imported Vistrel"_s;
    QSize pngSize;  // invalid for a text import
    QString importedText;
    QString ocrText;
    QStringList warnings;
};

// data builds the QMimeData only when the case runs, so the link made in one factory exists just
// for that case. expected holds either the error or the full Expected capture.
struct DropCase {
    std::string name;
    std::function<std::unique_ptr<QMimeData>()> data;
    std::variant<CaptureImportError, Expected> expected;
};

TEST_F(CaptureImportTest, TableOfDrops)
{
    // The same 40 × 20 picture is encoded in every format. The two ASSERTs stop the whole test
    // when an encoder is missing, instead of failing each case that uses it.
    const QImage picture = fx::quarters(40, 20);
    const QByteArray png = fx::encoded(picture, "png");
    const QByteArray jpeg = fx::encoded(picture, "jpeg");
    const QByteArray tiff = fx::encoded(picture, "tiff");
    const QByteArray heic = fx::heic({picture});
    ASSERT_FALSE(heic.isEmpty()) << "heif-enc is needed for the HEIC fixtures";
    ASSERT_FALSE(tiff.isEmpty()) << "Qt's TIFF plugin is needed (qt6-image-formats-plugins)";
    const QSize size(40, 20);
    const QStringList imageOcr = {imageNote, ocrNote};

    const QString pngPath = write(u"shot.png"_s, png);
    const QString capitalPath = write(u"SHOT.PNG"_s, png);
    const QString controlsPath = write(u"bad\x01na\x1bme\u0085.png"_s, png);
    const QString gifPath = write(u"anim.gif"_s, fx::encoded(picture, "gif"));
    const QString jpegPath = write(u"photo one.jpg"_s, jpeg);
    // padded is the PNG followed by zero bytes up to exactly maximumInputBytes; overBudget has one
    // byte more. Both still decode, so only their size decides their outcome.
    const QString padded = write(u"padded.png"_s, png + QByteArray(CaptureImportService::maximumInputBytes - png.size(), '\0'));
    const QString overBudget =
        write(u"over.png"_s, png + QByteArray(CaptureImportService::maximumInputBytes + 1 - png.size(), '\0'));
    const QString fifoPath = dir.filePath(u"pipe.png"_s);
    // A named pipe, a folder and an unreadable file all carry a .png name, so only what they are,
    // not their extension, can make the service refuse them.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoPath).constData(), 0600), 0);
    const QString folderPath = dir.filePath(u"folder.png"_s);
    ASSERT_TRUE(QDir().mkdir(folderPath));
    const QString unreadablePath = write(u"secret.png"_s, png);
    QFile::setPermissions(unreadablePath, QFileDevice::Permissions());
    const QString textPath = write(u"notes.txt"_s, "some notes");

    // A plain image import has no imported text, has the recognized text as ocrText, and carries
    // the image note followed by the OCR note.
    const auto expectImage = [&](QString name = u"Imported Vistrel"_s, QSize pngSize = QSize(40, 20)) {
        return Expected{name, pngSize, {}, recognised, imageOcr};
    };

    std::vector<DropCase> cases;
    // Each image format, as data.
    cases.push_back({"png data", [&] { return mime({{u"image/png"_s, png}}); }, expectImage()});
    cases.push_back({"jpeg data", [&] { return mime({{u"image/jpeg"_s, jpeg}}); }, expectImage()});
    cases.push_back({"tiff data", [&] { return mime({{u"image/tiff"_s, tiff}}); }, expectImage()});
    cases.push_back({"heic data", [&] { return mime({{u"image/heic"_s, heic}}); }, expectImage()});
    cases.push_back({"heic bytes under the heif type", [&] { return mime({{u"image/heif"_s, heic}}); }, expectImage()});
    // Bytes are judged by their content, not by the type they came under: JPEG bytes under
    // image/png import, while GIF bytes under image/png are refused.
    cases.push_back({"jpeg bytes under the png type", [&] { return mime({{u"image/png"_s, jpeg}}); }, expectImage()});
    // The JPEG entry holding junk is set first, yet the PNG entry is the one used.
    cases.push_back({"png preferred over jpeg", [&] { return mime({{u"image/jpeg"_s, "junk"}, {u"image/png"_s, png}}); },
                     expectImage()});
    cases.push_back({"gif bytes under the png type",
                     [&] { return mime({{u"image/png"_s, fx::encoded(picture, "gif")}}); },
                     CaptureImportError::invalidImage});
    cases.push_back({"empty image data and nothing else", [&] { return mime({{u"image/png"_s, {}}}); },
                     CaptureImportError::invalidImage});
    // Empty image data alongside text falls back to a text import, which carries only the text
    // note.
    cases.push_back({"empty image data falls back to the text",
                     [&] { return mime({{u"image/png"_s, {}}, {u"text/plain"_s, "note"}}); },
                     Expected{.importedText = u"note"_s, .warnings = {textNote}}});
    // The first picture's size is kept, and the multi-image note comes before the image and OCR
    // notes.
    cases.push_back({"multi-image heic",
                     [&] { return mime({{u"image/heic"_s, fx::heic({picture, fx::quarters(16, 16)})}}); },
                     Expected{.pngSize = size, .ocrText = recognised, .warnings = {multiImageNote, imageNote, ocrNote}}});
    cases.push_back({"multi-page tiff",
                     [&] { return mime({{u"image/tiff"_s, fx::grayTiff({QSize(30, 10), QSize(8, 8)})}}); },
                     Expected{.pngSize = QSize(30, 10), .ocrText = recognised,
                              .warnings = {multiImageNote, imageNote, ocrNote}}});

    // Broken bytes under each image type.
    for (const auto& [type, bytes] : std::vector<std::pair<QString, QByteArray>>{
             {u"image/png"_s, png}, {u"image/tiff"_s, tiff}, {u"image/heic"_s, heic}}) {
        // The lambda captures copies of type and bytes, because the loop's bindings end before the
        // factory runs.
        cases.push_back({"truncated " + type.toStdString(), [&, type = type, bytes = bytes] { return mime({{type, bytes.left(bytes.size() / 2)}}); },
                         CaptureImportError::invalidImage});
    }
    // A cut-off JPEG is refused, never completed with grey.
    cases.push_back({"truncated jpeg", [&] { return mime({{u"image/jpeg"_s, jpeg.left(jpeg.size() * 3 / 4)}}); },
                     CaptureImportError::invalidImage});
    cases.push_back({"jpeg cut inside its header", [&] { return mime({{u"image/jpeg"_s, jpeg.left(100)}}); },
                     CaptureImportError::invalidImage});
    // Each signature is followed by 300 filler bytes. A file that starts correctly but has no
    // valid body must be refused as invalidImage.
    for (const auto& [type, magic] : std::vector<std::pair<QString, QByteArray>>{
             {u"image/png"_s, QByteArray("\x89PNG\r\n\x1a\n", 8)},
             {u"image/jpeg"_s, QByteArray("\xff\xd8\xff\xe0", 4)},
             {u"image/tiff"_s, QByteArray("II*\0", 4)},
             {u"image/heic"_s, QByteArray("\0\0\0\x18" "ftypheic", 12)}}) {
        cases.push_back({"junk after the " + type.toStdString() + " signature",
                         [&, type = type, magic = magic] { return mime({{type, magic + QByteArray(300, '\x5a')}}); },
                         CaptureImportError::invalidImage});
    }
    cases.push_back({"junk without a signature", [&] { return mime({{u"image/png"_s, QByteArray(300, '\x5a')}}); },
                     CaptureImportError::invalidImage});

    // Orientation and sizes.
    cases.push_back({"8000 x 5000 pixels pass", [&] { return mime({{u"image/png"_s, fx::blackPng(QSize(8000, 5000))}}); },
                     expectImage(u"Imported Vistrel"_s, QSize(8000, 5000))});
    // These fixtures declare 8000 × 5001 and, like the 8000 × 5000 one below, carry no pixels.
    // Because they are refused as imageTooLarge rather than invalidImage, the size check from the
    // header runs before any pixels are decoded.
    for (const auto& [type, bytes] : std::vector<std::pair<QString, QByteArray>>{
             {u"image/png"_s, fx::pngDeclaring(QSize(8000, 5001))},
             {u"image/jpeg"_s, fx::jpegDeclaring(QSize(8000, 5001))},
             {u"image/tiff"_s, fx::tiffDeclaring(QSize(8000, 5001))},
             {u"image/heic"_s, fx::heicDeclaring(QSize(8000, 5001))}}) {
        cases.push_back({"8000 x 5001 declared by " + type.toStdString(), [type = type, bytes = bytes] { return mime({{type, bytes}}); },
                         CaptureImportError::imageTooLarge});
    }
    // Bounds on the work and memory of one decode.
    cases.push_back({"progressive jpeg with a few hundred scans too many",
                     [&] { return mime({{u"image/jpeg"_s, fx::jpegWithScans(QSize(8000, 5000), 1000)}}); },
                     CaptureImportError::invalidImage});
    cases.push_back({"progressive jpeg of ordinary scans", [&] {
                         return mime({{u"image/jpeg"_s, fx::jpegWithScans(QSize(16, 16), 0)}});
                     },
                     expectImage(u"Imported Vistrel"_s, QSize(16, 16))});
    cases.push_back({"small floating-point tiff", [&] { return mime({{u"image/tiff"_s, fx::floatTiff(size)}}); },
                     expectImage()});
    // Within the pixel limit, a picture whose depth would take more memory than the largest 8-bit one
    // comes in at 8 bits a channel.
    cases.push_back({"floating-point tiff needing more memory at its depth than a 40-megapixel picture",
                     [&] { return mime({{u"image/tiff"_s, fx::floatTiff(QSize(4000, 3000))}}); },
                     expectImage(u"Imported Vistrel"_s, QSize(4000, 3000))});
    // The declared size passes here; the missing pixels are what fails.
    cases.push_back({"8000 x 5000 declared by a png without its pixels",
                     [&] { return mime({{u"image/png"_s, fx::pngDeclaring(QSize(8000, 5000))}}); },
                     CaptureImportError::invalidImage});

    // Text.
    cases.push_back({"plain text keeps its blanks", [&] { return mime({{u"text/plain"_s, "  hello\n"}}); },
                     Expected{.importedText = u"  hello\n"_s, .warnings = {textNote}}});
    // The charset=utf-8 entry wins over plain text/plain, and its bytes decode to "café".
    cases.push_back({"utf-8 text preferred", [&] {
                         return mime({{u"text/plain"_s, "latin"}, {u"text/plain;charset=utf-8"_s, "caf\xc3\xa9"}});
                     },
                     Expected{.importedText = u"caf\u00e9"_s, .warnings = {textNote}}});
    // Text that is only whitespace counts as nothing to import (unsupportedDrop), not as invalid
    // text.
    cases.push_back({"whitespace only", [&] { return mime({{u"text/plain"_s, " \t\n\r\n"}}); },
                     CaptureImportError::unsupportedDrop});
    // Bytes that are not UTF-8, a multi-byte character cut short, and an encoded surrogate are all
    // invalidText.
    cases.push_back({"invalid utf-8", [&] { return mime({{u"text/plain"_s, "abc\xff\xfe"}}); },
                     CaptureImportError::invalidText});
    cases.push_back({"utf-8 cut inside a character", [&] { return mime({{u"text/plain"_s, "caf\xc3"}}); },
                     CaptureImportError::invalidText});
    cases.push_back({"encoded surrogate", [&] { return mime({{u"text/plain"_s, "\xed\xa0\x80"}}); },
                     CaptureImportError::invalidText});
    // When text comes with an image, no recognition runs: ocrText stays empty and only the image
    // note is added.
    cases.push_back({"image with text: no recognition", [&] {
                         return mime({{u"image/png"_s, png}, {u"text/plain"_s, "context"}});
                     },
                     Expected{.pngSize = size, .importedText = u"context"_s, .warnings = {imageNote}}});

    // Files.
    cases.push_back({"png file from a file manager, its path as text", [&] {
                         return mime({{u"text/uri-list"_s, uriList({fileUri(pngPath)})},
                                      {u"text/plain"_s, QFile::encodeName(pngPath)}});
                     },
                     expectImage(u"shot.png"_s)});
    cases.push_back({"file with its url and a line break as text", [&] {
                         return mime({{u"text/uri-list"_s, uriList({fileUri(jpegPath)})},
                                      {u"text/plain;charset=utf-8"_s, fileUri(jpegPath) + "\n"}});
                     },
                     expectImage(u"photo one.jpg"_s)});
    cases.push_back({"capital extension", [&] { return mime({{u"text/uri-list"_s, uriList({fileUri(capitalPath)})}}); },
                     expectImage(u"SHOT.PNG"_s)});
    cases.push_back({"control characters in the file name",
                     [&] { return mime({{u"text/uri-list"_s, uriList({fileUri(controlsPath)})}}); },
                     expectImage(u"badname.png"_s)});
    // A localhost host is accepted like an empty one; any other host is refused as unsupported.
    cases.push_back({"localhost", [&] {
                         return mime({{u"text/uri-list"_s, "file://localhost" + QUrl::toPercentEncoding(pngPath, "/") + "\r\n"}});
                     },
                     expectImage(u"shot.png"_s)});
    cases.push_back({"remote host", [&] {
                         return mime({{u"text/uri-list"_s, "file://server" + QUrl::toPercentEncoding(pngPath, "/") + "\r\n"}});
                     },
                     CaptureImportError::unsupportedDrop});
    cases.push_back({"gif file", [&] { return mime({{u"text/uri-list"_s, uriList({fileUri(gifPath)})}}); },
                     CaptureImportError::unsupportedDrop});
    cases.push_back({"missing file", [&] {
                         return mime({{u"text/uri-list"_s, uriList({fileUri(dir.filePath(u"gone.png"_s))})}});
                     },
                     CaptureImportError::unavailableLocalFile});
    cases.push_back({"fifo", [&] { return mime({{u"text/uri-list"_s, uriList({fileUri(fifoPath)})}}); },
                     CaptureImportError::unavailableLocalFile});
    cases.push_back({"directory", [&] { return mime({{u"text/uri-list"_s, uriList({fileUri(folderPath)})}}); },
                     CaptureImportError::unavailableLocalFile});
    if (::geteuid() != 0) {  // root reads any file
        cases.push_back({"unreadable file",
                         [&] { return mime({{u"text/uri-list"_s, uriList({fileUri(unreadablePath)})}}); },
                         CaptureImportError::unavailableLocalFile});
    }
    // %00 decodes to a NUL byte, so the path's .png ending comes after it, and the URI must not
    // open the device.
    cases.push_back({"device", [&] { return mime({{u"text/uri-list"_s, "file:///dev/zero%00.png\r\n"}}); },
                     CaptureImportError::unavailableLocalFile});
    // The link is created when the factory runs. Its .png name points at a device, which must be
    // refused.
    cases.push_back({"link to a device", [&] {
                         const QString link = dir.filePath(u"zero.png"_s);
                         QFile::link(u"/dev/zero"_s, link);
                         return mime({{u"text/uri-list"_s, uriList({fileUri(link)})}});
                     },
                     CaptureImportError::unavailableLocalFile});
    // A file URI with a relative path is refused.
    cases.push_back({"relative path", [&] { return mime({{u"text/uri-list"_s, "file:shot.png\r\n"}}); },
                     CaptureImportError::unavailableLocalFile});
    // The byte limit is inclusive: a file of exactly maximumInputBytes imports.
    cases.push_back({"file of exactly the byte limit", [&] {
                         return mime({{u"text/uri-list"_s, uriList({fileUri(padded)})}});
                     },
                     expectImage(u"padded.png"_s)});
    cases.push_back({"file one byte over the limit", [&] {
                         return mime({{u"text/uri-list"_s, uriList({fileUri(overBudget)})}});
                     },
                     CaptureImportError::inputTooLarge});
    // The budget counts the file and its text together: padded is already at the limit, so one
    // byte of text pushes the drop over it.
    cases.push_back({"file fits alone but not with its text", [&] {
                         return mime({{u"text/uri-list"_s, uriList({fileUri(padded)})}, {u"text/plain"_s, "x"}});
                     },
                     CaptureImportError::inputTooLarge});
    // Each 'a' is one UTF-8 byte, so this text sits exactly at the limit and is accepted.
    cases.push_back({"text of exactly the byte limit", [&] {
                         return mime({{u"text/plain"_s, QByteArray(CaptureImportService::maximumInputBytes, 'a')}});
                     },
                     Expected{.importedText = QString(CaptureImportService::maximumInputBytes, u'a'),
                              .warnings = {textNote}}});
    cases.push_back({"text one byte over the limit", [&] {
                         return mime({{u"text/plain"_s, QByteArray(CaptureImportService::maximumInputBytes + 1, 'a')}});
                     },
                     CaptureImportError::inputTooLarge});
    // 3 MiB of padding plus the PNG, plus 30 MiB of text, exceeds the 32 MiB limit although each
    // part alone fits.
    cases.push_back({"30 MiB of text with a 3 MiB image", [&] {
                         return mime({{u"image/png"_s, png + QByteArray(3 * 1024 * 1024, '\0')},
                                      {u"text/plain"_s, QByteArray(30 * 1024 * 1024, 'a')}});
                     },
                     CaptureImportError::inputTooLarge});

    // Several items.
    cases.push_back({"two image files", [&] {
                         return mime({{u"text/uri-list"_s, uriList({fileUri(pngPath), fileUri(jpegPath)})},
                                      {u"text/plain"_s, QFile::encodeName(pngPath) + '\n' + QFile::encodeName(jpegPath)}});
                     },
                     Expected{u"shot.png"_s, size, {}, recognised, {severalWithImage, imageNote, ocrNote}}});
    // About ten megabytes of further URIs after the image do not stop the first image from
    // importing.
    cases.push_back({"ten megabytes of uris, an image first", [&] {
                         QByteArray list = fileUri(pngPath) + "\r\n";
                         const QByteArray other = fileUri(textPath) + "\r\n";
                         list += other.repeated(10'000'000 / other.size());
                         return mime({{u"text/uri-list"_s, list}});
                     },
                     Expected{u"shot.png"_s, size, {}, recognised, {severalWithImage, imageNote, ocrNote}}});
    // The image is entry 1001, after a thousand text-file URIs. It is never reached, so the drop
    // is refused.
    cases.push_back({"an image file only after the first thousand uris", [&] {
                         const QByteArray other = fileUri(textPath) + "\r\n";
                         return mime({{u"text/uri-list"_s, other.repeated(1000) + fileUri(jpegPath) + "\r\n"}});
                     },
                     CaptureImportError::unsupportedDrop});
    // The first supported image is used, not the first entry: the text file is skipped.
    cases.push_back({"a text file, then an image file", [&] {
                         return mime({{u"text/uri-list"_s, uriList({fileUri(textPath), fileUri(jpegPath)})}});
                     },
                     Expected{u"photo one.jpg"_s, size, {}, recognised, {severalWithImage, imageNote, ocrNote}}});
    // With no image among the links, the accompanying text is imported under the text-only
    // several-items note.
    cases.push_back({"two web links", [&] {
                         return mime({{u"text/uri-list"_s, "https://a.example/\r\nhttps://b.example/\r\n"},
                                      {u"text/plain"_s, "Two links"}});
                     },
                     Expected{.importedText = u"Two links"_s, .warnings = {severalWithoutImage, textNote}}});
    // When every file is unsupported, the drop is refused even though it carries text.
    cases.push_back({"only unsupported files", [&] {
                         return mime({{u"text/uri-list"_s, uriList({fileUri(textPath), fileUri(gifPath)})},
                                      {u"text/plain"_s, "notes"}});
                     },
                     CaptureImportError::unsupportedDrop});
    cases.push_back({"nothing", [&] { return mime({}); }, CaptureImportError::unsupportedDrop});

    // Errors are compared through their descriptions, so a mismatch prints readable sentences. An
    // imported capture must carry no window identity, accessibility tree or accessibility text.
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QMimeData> data = c.data();
        const ImportResult result = drop(*data);
        if (const auto* error = std::get_if<CaptureImportError>(&c.expected)) {
            ASSERT_FALSE(result.has_value()) << "imported";
            EXPECT_EQ(description(result.error()), description(*error));
            continue;
        }
        const Expected& expected = std::get<Expected>(c.expected);
        ASSERT_TRUE(result.has_value()) << description(result.error()).toStdString();
        const CaptureResult& capture = *result;
        EXPECT_EQ(capture.appName, expected.name);
        EXPECT_EQ(capture.windowTitle, expected.name);
        EXPECT_EQ(capture.bundleIdentifier, QString());
        EXPECT_FALSE(capture.windowID);
        EXPECT_FALSE(capture.sourceWindowFrame);
        EXPECT_TRUE(capture.axTree.empty());
        EXPECT_EQ(capture.accessibilityText, QString());
        EXPECT_EQ(capture.importedText, expected.importedText);
        EXPECT_EQ(capture.ocrText, expected.ocrText);
        EXPECT_EQ(capture.warnings, expected.warnings);
        // The date comes from the manual scheduler's wall clock, which keeps it deterministic.
        EXPECT_EQ(capture.date, scheduler.wallNow());
        if (expected.pngSize.isValid())
            EXPECT_EQ(pngImage(capture).size(), expected.pngSize);
        else
            EXPECT_FALSE(capture.pngData);
    }
}

// EXIF orientation 6 asks for a quarter turn clockwise, so the stored 40 × 20 picture must come
// out 20 × 40.
TEST_F(CaptureImportTest, ExifOrientationTurnsThePictureUpright)
{
    const QByteArray rotated = fx::withExifOrientation(fx::encoded(fx::quarters(40, 20), "jpeg"), 6);
    const ImportResult result = drop(*mime({{u"image/jpeg"_s, rotated}}));
    ASSERT_TRUE(result.has_value());
    const QImage image = pngImage(*result);
    ASSERT_EQ(image.size(), QSize(20, 40));
    // Turned a quarter clockwise: the left column of the stored picture is now its top row.
    EXPECT_EQ(colourAt(image, 5, 5), 'b');
    EXPECT_EQ(colourAt(image, 15, 5), 'r');
    EXPECT_EQ(colourAt(image, 5, 35), 'w');
    EXPECT_EQ(colourAt(image, 15, 35), 'g');
    // Recognition must also receive the upright picture, not the stored one.
    ASSERT_EQ(recognizer.images.size(), 1u);
    EXPECT_EQ(recognizer.images.back().size(), QSize(20, 40));
}

// A PNG carrying a text chunk, and a JPEG carrying EXIF, must both come out as a PNG that starts
// with IHDR, ends with IEND and holds none of the listed metadata chunks.
TEST_F(CaptureImportTest, OutputPngCarriesPixelsButNoSourceMetadata)
{
    const QImage picture = fx::quarters(40, 20);
    const QByteArray source = fx::withPngText(fx::encoded(picture, "png"), "Comment", "taken at home");
    ASSERT_TRUE(fx::pngChunkTypes(source).contains("tEXt"));
    const QByteArray jpeg = fx::withExifOrientation(fx::encoded(picture, "jpeg"), 1);

    // The JPEG is delivered under image/png, relying on detection by content.
    for (const QByteArray& bytes : {source, jpeg}) {
        const ImportResult result = drop(*mime({{u"image/png"_s, bytes}}));
        ASSERT_TRUE(result.has_value());
        const QList<QByteArray> chunks = fx::pngChunkTypes(*result->pngData);
        EXPECT_EQ(chunks.first(), "IHDR");
        EXPECT_EQ(chunks.last(), "IEND");
        for (const char* metadata : {"tEXt", "zTXt", "iTXt", "eXIf", "tIME"})
            EXPECT_FALSE(chunks.contains(metadata)) << metadata;
    }
    // A PNG source comes through pixel-exact once both pictures are in the same format.
    const ImportResult lossless = drop(*mime({{u"image/png"_s, source}}));
    ASSERT_TRUE(lossless.has_value());
    EXPECT_EQ(pngImage(*lossless).convertToFormat(QImage::Format_RGB32), picture);
}

// Text that is only blank does not stop recognition. A failed recognition leaves ocrText empty,
// keeps the blank text as importedText, and swaps the OCR note for the failure note.
TEST_F(CaptureImportTest, RecognitionFailureIsANoteAndEmptyRecognitionStillCounts)
{
    const QByteArray png = fx::encoded(fx::quarters(40, 20), "png");

    recognizer.result = unexpected(u"Text recognition is not available."_s);
    ImportResult failed = import(CaptureImportPayload{png, u" \n"_s, u"Imported Vistrel"_s, {}});
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->ocrText, QString());
    EXPECT_EQ(failed->importedText, u" \n"_s);
    EXPECT_EQ(failed->warnings, (QStringList{imageNote, ocrFailedNote}));

    recognizer.result = QString();
    // Warnings already in the payload stay first. An empty recognition still counts as recognition
    // and gets the OCR note; both imports reached the recognizer.
    ImportResult empty = import(CaptureImportPayload{png, {}, u"Imported Vistrel"_s, {u"First note."_s}});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->ocrText, QString());
    EXPECT_EQ(empty->warnings, (QStringList{u"First note."_s, imageNote, ocrNote}));
    EXPECT_EQ(recognizer.images.size(), 2u);

    // A language of the user's that recognition could not read is noted after the recognition's note.
    const QString japanese = u"Text recognition could not read Japanese: Tesseract's Japanese language data is not "
                             u"installed (package tesseract-ocr-jpn)."_s;
    // The recognizer's own note is appended after the service's notes.
    recognizer.note = japanese;
    ImportResult noted = import(CaptureImportPayload{png, {}, u"Imported Vistrel"_s, {}});
    ASSERT_TRUE(noted.has_value());
    EXPECT_EQ(noted->warnings, (QStringList{imageNote, ocrNote, japanese}));
}

// importCapture applies the rules again to a payload that did not come from snapshot. The 'é' text
// has maximumInputBytes / 2 + 1 characters but takes two UTF-8 bytes each, so 2 × 16,777,217 =
// 33,554,434 bytes exceeds the limit. None of these payloads reach recognition.
TEST_F(CaptureImportTest, PayloadRulesAreCheckedAgainAtImport)
{
    EXPECT_EQ(import(CaptureImportPayload{std::nullopt, u"\t \n"_s, u"x"_s, {}}).error(),
              CaptureImportError::unsupportedDrop);
    EXPECT_EQ(import(CaptureImportPayload{std::nullopt, QString(CaptureImportService::maximumInputBytes / 2 + 1, u'\u00e9'),
                                          u"x"_s, {}})
                  .error(),
              CaptureImportError::inputTooLarge);
    EXPECT_EQ(import(CaptureImportPayload{QByteArray(), {}, u"x"_s, {}}).error(), CaptureImportError::invalidImage);
    EXPECT_TRUE(recognizer.images.empty());
}

// A HEIF codec that throws where the test says, as a library out of memory would.
struct ThrowingHeif final : HeifDecoding {
    std::function<void()> onHeader;
    std::function<void()> onDecode;
    std::optional<Header> readHeader(const QByteArray&) const override
    {
        if (onHeader)
            onHeader();
        return Header{16, 16, 1};
    }
    QImage decodePrimaryImage(const QByteArray&) const override
    {
        if (onDecode)
            onDecode();
        QImage image(16, 16, QImage::Format_RGB888);
        image.fill(Qt::red);
        return image;
    }
};

// Whatever a decoder throws on the import's worker refuses that drop as unreadable, and the next one comes in.
TEST(CaptureImportFaults, ADecoderThatThrowsRefusesTheImageAndTheNextDropComesIn)
{
    // The HEIF input reuses the signature from the junk case above, padded with zeros. The PNG
    // that follows checks that the service still imports once the codec has thrown.
    const QByteArray heic = QByteArray("\x00\x00\x00\x18" "ftypheic", 12) + QByteArray(12, '\0');
    const QByteArray png = fx::encoded(fx::quarters(40, 20), "png");
    const struct {
        const char* name;
        std::function<void()> onHeader;
        std::function<void()> onDecode;
    } cases[] = {
        {"out of memory reading the header", [] { throw std::bad_alloc(); }, {}},
        {"out of memory decoding", {}, [] { throw std::bad_alloc(); }},
        {"a standard exception", {}, [] { throw std::length_error("vector"); }},
        {"something that is no exception", {}, [] { throw 42; }},
    };
    // Each case gets its own scheduler, recognizer and service, so no state carries over from an
    // earlier throw.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler scheduler;
        FakeTextRecognizing recognizer{scheduler};
        ThrowingHeif heif;
        heif.onHeader = c.onHeader;
        heif.onDecode = c.onDecode;
        CaptureImportService service(scheduler, recognizer, heif, std::make_shared<PosixLocalFileSystem>());
        std::vector<ImportResult> results;
        for (const QByteArray& image : {heic, png}) {
            service.importCapture({image, {}, u"x"_s, {}}, [&](ImportResult r) { results.push_back(std::move(r)); });
            // wanted is fixed when the loop starts, one more than the results so far. Pumping
            // stops when that answer arrives, or after 100 rounds.
            for (size_t wanted = results.size() + 1, i = 0; i < 100 && results.size() < wanted; ++i) {
                if (scheduler.pendingCount() == 0)
                    scheduler.waitForWork();
                scheduler.runUntilIdle();
            }
        }
        ASSERT_EQ(results.size(), 2u);
        // Every kind of throw, including a value that is not an exception, becomes invalidImage
        // with its usual sentence.
        ASSERT_FALSE(results[0].has_value());
        EXPECT_EQ(results[0].error(), CaptureImportError::invalidImage);
        EXPECT_EQ(description(results[0].error()),
                  u"Corvalume couldn't read this image. Export it as PNG or JPEG and try again."_s);
        ASSERT_TRUE(results[1].has_value()) << description(results[1].error()).toStdString();
        EXPECT_EQ(pngImage(*results[1]).size(), QSize(40, 20));
    }
}

// Recognition that answers only when the test says so.
struct HeldRecognizing final : TextRecognizing {
    void recognizeText(QImage, std::function<void(Result<QString>)> done) override { held = std::move(done); }
    std::function<void(Result<QString>)> held;
};

// Cases either destroy the service right after importCapture, before the scheduler runs anything,
// or wait until recognition holds its callback and destroy the service then.
TEST(CaptureImportLifetime, AnImportUnderWayWhenTheServiceGoesIsNeverReported)
{
    const QByteArray png = fx::encoded(fx::quarters(40, 20), "png");
    struct Case {
        const char* name;
        CaptureImportPayload payload;
        bool untilRecognition;  // the service goes while the text is being recognised
    };
    const Case cases[] = {
        {"text only", {std::nullopt, u"dropped words"_s, u"x"_s, {}}, false},
        {"blank text", {std::nullopt, u" "_s, u"x"_s, {}}, false},
        {"text over the byte limit", {std::nullopt, QString(CaptureImportService::maximumInputBytes + 1, u'a'), u"x"_s, {}},
         false},
        {"image that does not decode", {QByteArray("not an image"), {}, u"x"_s, {}}, false},
        {"image being recognised", {png, {}, u"x"_s, {}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler scheduler;
        HeldRecognizing recognizer;
        LibheifDecoder heif;
        auto service = std::make_unique<CaptureImportService>(scheduler, recognizer, heif,
                                                              std::make_shared<PosixLocalFileSystem>());
        int reports = 0;
        service->importCapture(c.payload, [&](const ImportResult&) { ++reports; });
        // Pumping stops once the recognizer has been handed a callback, meaning decoding has
        // finished and recognition has started.
        if (c.untilRecognition) {
            for (int i = 0; i < 100 && !recognizer.held; ++i) {
                if (scheduler.pendingCount() == 0)
                    scheduler.waitForWork();
                scheduler.runUntilIdle();
            }
            ASSERT_TRUE(recognizer.held);
        }
        // After the service is gone, the late recognition answer is delivered and pending work is
        // run. No report may reach the callback.
        service.reset();
        if (recognizer.held)
            recognizer.held(u"late text"_s);
        scheduler.runUntilIdle();
        EXPECT_EQ(reports, 0);
    }
}

}  // namespace
