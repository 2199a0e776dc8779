/*
 * Tests the clipboard service's helpers: preview sizing into a 640 × 480 box, HTML escaping, PNG
 * validation against a 40,000,000-pixel limit, the pasteboard items built for one capture or a
 * batch, and the SHA-256 batch fingerprint that lets a copied batch be recognised again. The
 * helpers below build real PNGs, header-only PNGs that pass structural checks but never decode,
 * and captures with fixed fields. Because those fields are fixed, the expected HTML can be written
 * out exactly. RTF output is parsed with RtfReading to inspect its pictures, text, control words
 * and group nesting.
 */
#include "Fakes/FakePasteboard.h"
#include "Fakes/RtfReader.h"
#include "Platform/PasteboardType.h"
#include "Services/CaptureClipboardService.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;
namespace Clip = corvalume::CaptureClipboardService;
namespace Type = corvalume::PasteboardType;

namespace {

const QDateTime kDate(QDate(2026, 12, 14), QTime(9, 30, 0), Qt::UTC);

// Encodes a solid-colour image as PNG, so the bytes are real and decode back to width × height.
QByteArray pngOf(int width, int height, QImage::Format format = QImage::Format_RGB32, QColor color = Qt::darkCyan)
{
    QImage image(width, height, format);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG whose header states `width` × `height` but carries no picture: enough for checks that must
// never decode.
QByteArray statedOnlyPng(quint32 width, quint32 height)
{
    // The standard PNG signature, followed by chunks each written as a big-endian length, the
    // type, the data and a 4-byte CRC left as zeros.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* type, const QByteArray& data) {
        const quint32 length = qToBigEndian<quint32>(quint32(data.size()));
        png += QByteArray(reinterpret_cast<const char*>(&length), 4) + type + data + QByteArray(4, '\0');
    };
    // The 13-byte IHDR body: big-endian width and height, then bit depth 8 and colour type 2, with
    // the remaining fields zero.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8;
    header[9] = 2;
    chunk("IHDR", header);
    // The IDAT content is not a usable compressed stream, so any decode fails while the chunk
    // sequence still looks complete.
    chunk("IDAT", QByteArray(16, '\0'));
    chunk("IEND", {});
    return png;
}

// Every capture gets the same date, app name and text; only the screenshot bytes and the title
// vary between calls.
CaptureResult capture(std::optional<QByteArray> png, QString title = u"Notes"_s)
{
    CaptureResult c;
    c.date = kDate;
    c.appName = u"Editor"_s;
    c.windowTitle = std::move(title);
    c.accessibilityText = u"Hello"_s;
    c.pngData = std::move(png);
    return c;
}

// The exact openings of the text block and of the HTML document, reused to spell out whole
// expected documents.
const QString kPreStart =
    u"<pre style=\"white-space:pre-wrap;overflow-wrap:break-word;font:13px system-ui,sans-serif\">"_s;
const QString kHead = u"<!doctype html><html><head><meta charset=\"UTF-8\"></head><body>"_s;

TEST(CaptureClipboardService, DisplaySizeFitsTheBoxWithoutEnlarging)
{
    struct Case {
        QSizeF in;
        QSize out;
    };
    // The expected sizes follow scaling by the smaller of 640/width and 480/height, capped at 1 so
    // nothing grows. 2560 × 1600 takes 0.25 and becomes 640 × 400. 999 × 481 takes about 0.641,
    // giving 308 high. Extreme ratios such as 10 × 5000 still keep 1 pixel on the short side.
    const std::vector<Case> cases = {
        {{1280, 960}, {640, 480}}, {{2560, 1600}, {640, 400}}, {{300, 200}, {300, 200}},
        {{10, 5000}, {1, 480}},    {{2880, 1800}, {640, 400}}, {{641, 1}, {640, 1}},
        {{1, 1}, {1, 1}},          {{5000, 10}, {640, 1}},     {{999, 481}, {640, 308}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(u"%1x%2"_s.arg(c.in.width()).arg(c.in.height())));
        EXPECT_EQ(Clip::displaySize(c.in), c.out);
    }
}

TEST(CaptureClipboardService, EscapesHtmlAmpersandFirst)
{
    EXPECT_EQ(Clip::escapeHTML(u"&<>\"'"_s), u"&amp;&lt;&gt;&quot;&#39;"_s);
    // Text that already looks like an entity is escaped as plain text, so &amp; becomes &amp;amp;.
    EXPECT_EQ(Clip::escapeHTML(u"&amp; <b>"_s), u"&amp;amp; &lt;b&gt;"_s);
    EXPECT_EQ(Clip::escapeHTML(u""_s), u""_s);
}

TEST(CaptureClipboardService, RichShotFlavours)
{
    const QByteArray png = pngOf(1280, 960);
    QByteArray damaged = png;
    // Flipping bits in a middle byte leaves signature and header intact but breaks the data, so
    // only a full check catches it.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5a);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(&buffer, "JPEG");
    }
    struct Case {
        const char* name;
        std::optional<QByteArray> png;
        QStringList types;
    };
    // The order of flavours is part of the expectation: a usable PNG adds RTF, PNG and TIFF around
    // HTML and plain text; anything else keeps just HTML and plain text.
    const QStringList rich{Type::rtf, Type::html, Type::png, Type::tiff, Type::plainText};
    const QStringList textOnly{Type::html, Type::plainText};
    // The JPEG case decodes as an image yet is still refused, so only PNG data counts as a
    // screenshot.
    const std::vector<Case> cases = {
        {"valid PNG", png, rich},
        {"no screenshot", std::nullopt, textOnly},
        {"JPEG bytes", jpeg, textOnly},
        {"damaged PNG", damaged, textOnly},
        {"empty bytes", QByteArray(), textOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureResult shot = capture(c.png);
        const PasteboardItem item = Clip::makeItem(shot);
        EXPECT_EQ(item.types(), c.types);
        EXPECT_EQ(item.string(Type::plainText), shot.contextText());
        if (c.types == rich) {
            EXPECT_EQ(item.data(Type::png), png) << "the PNG is never re-encoded";
            // TIFF is made from the full picture, not from the 640 × 480 preview.
            EXPECT_EQ(QImage::fromData(*item.data(Type::tiff), "TIFF").size(), QSize(1280, 960));
        } else {
            EXPECT_FALSE(item.string(Type::html)->contains(u"<img"_s));
        }
    }
}

TEST(CaptureClipboardService, RichShotHtmlAndRtf)
{
    const QByteArray png = pngOf(2560, 1600);
    const CaptureResult shot = capture(png);
    const PasteboardItem item = Clip::makeItem(shot);

    // The image is the original PNG in base64, with width and height attributes at the display
    // size (2560 × 1600 fits as 640 × 400), then two line breaks and the escaped context text
    // inside the pre element.
    EXPECT_EQ(*item.string(Type::html), kHead + u"<img src=\"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64())
                                            + u"\" width=\"640\" height=\"400\" alt=\"Corvalume screenshot\"><br><br>"_s
                                            + kPreStart + Clip::escapeHTML(shot.contextText()) + u"</pre></body></html>"_s);

    const auto rtf = RtfReading::read(*item.data(Type::rtf));
    ASSERT_TRUE(rtf.has_value());
    EXPECT_TRUE(rtf->balanced);
    ASSERT_EQ(rtf->pictures.size(), 1u);
    EXPECT_EQ(rtf->pictures[0].data, png);
    // picw and pich carry the pixel size; the goal sizes are the display size times 20, 640 × 20 =
    // 12800 and 400 × 20 = 8000.
    EXPECT_EQ(rtf->pictures[0].controlWords,
              (QStringList{u"pngblip"_s, u"picw2560"_s, u"pich1600"_s, u"picwgoal12800"_s, u"pichgoal8000"_s}));
    // The two leading newlines are the paragraph breaks after the picture, matching the two br
    // tags in the HTML.
    EXPECT_EQ(rtf->text, u"\n\n"_s + shot.contextText());
    EXPECT_TRUE(rtf->controlWords.contains(u"fs26"_s)) << "13-point body text";
}

TEST(CaptureClipboardService, EmptyTextStillHasItsElements)
{
    // A batch with no captures still gets HTML, plain text and the fingerprint flavour; with no
    // picture there is no RTF.
    const PasteboardItem item = Clip::makeItem(CaptureBatch({}, BatchContextStyle::compact));
    EXPECT_EQ(item.types(), (QStringList{Type::html, Type::plainText, Type::batchIdentity}));
    EXPECT_EQ(*item.string(Type::html), kHead + kPreStart + u"</pre></body></html>"_s);
    EXPECT_EQ(item.string(Type::plainText), u""_s);
}

TEST(CaptureClipboardService, ValidationChecksTheWholeFileAndThePixelLimit)
{
    const QByteArray png = pngOf(300, 200);
    struct Case {
        const char* name;
        QByteArray png;
        std::optional<QSize> displaySize;
    };
    // Only whole, decodable files within the limit pass. Cutting the last 12 bytes, zeroing them
    // so the end chunk is gone, or dropping the first signature byte all fail, as do header-only
    // files whatever size they state. 8000 × 5001 states one row more than the accepted 8000 ×
    // 5000.
    const std::vector<Case> cases = {
        {"valid", png, QSize(300, 200)},
        {"large screenshot", pngOf(2880, 1800), QSize(640, 400)},
        {"truncated although its header reads", png.left(png.size() - 12), std::nullopt},
        {"missing end chunk", png.left(png.size() - 12) + QByteArray(12, '\0'), std::nullopt},
        {"no signature", png.mid(1), std::nullopt},
        {"over the pixel limit (40,008,000 pixels)", statedOnlyPng(8000, 5001), std::nullopt},
        {"zero width", statedOnlyPng(0, 10), std::nullopt},
        {"stated but undecodable", statedOnlyPng(100, 100), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto preview = Clip::validatedPreview(c.png);
        ASSERT_EQ(preview.has_value(), c.displaySize.has_value());
        if (preview) {
            EXPECT_EQ(preview->size, *c.displaySize);
            // The preview image is already scaled to the display size, not just labelled with it.
            EXPECT_EQ(preview->image.size(), *c.displaySize);
        }
    }
}

TEST(CaptureClipboardService, ValidationAcceptsExactlyTheLimit)
{
    // 8000 × 5000 is 40,000,000 pixels: allowed. One bit per pixel keeps the picture small.
    const auto preview = Clip::validatedPreview(pngOf(8000, 5000, QImage::Format_Mono, Qt::black));
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->size, QSize(640, 400));
    // pixelSize keeps the original dimensions, while size is the fitted one.
    EXPECT_EQ(preview->pixelSize, QSize(8000, 5000));
}

TEST(CaptureClipboardService, UnavailableImagesAreThoseThatFailValidation)
{
    const CaptureResult good = capture(pngOf(20, 10));
    const CaptureResult none = capture(std::nullopt);
    const CaptureResult bad = capture(QByteArray("not a png"));
    // A capture without screenshot data is not unavailable; only present bytes that fail
    // validation count, and the repeated bad capture yields one ID because the result is a set.
    EXPECT_EQ(Clip::unavailableImageIDs({good, none, bad, bad}), QSet<QUuid>{bad.id});
    EXPECT_TRUE(Clip::unavailableImageIDs({}).isEmpty());
}

TEST(CaptureClipboardService, BatchItemCarriesEveryValidScreenshot)
{
    const QByteArray first = pngOf(1280, 960);
    const QByteArray third = pngOf(300, 200, QImage::Format_RGB32, Qt::red);
    const CaptureResult a = capture(first, u"One"_s);
    const CaptureResult b = capture(std::nullopt, u"Two"_s);
    const CaptureResult c = capture(third, u"Three"_s);
    const CaptureBatch batch({a, b, c}, BatchContextStyle::full);
    const PasteboardItem item = Clip::makeItem(batch);

    // With two screenshots there is no PNG or TIFF flavour, only RTF, HTML, plain text and the
    // fingerprint.
    EXPECT_EQ(item.types(), (QStringList{Type::rtf, Type::html, Type::plainText, Type::batchIdentity}));
    EXPECT_EQ(item.string(Type::plainText), batch.contextText());
    EXPECT_EQ(item.string(Type::batchIdentity), Clip::batchIdentifier(batch));

    const QString html = *item.string(Type::html);
    // alt numbers follow each capture's position in the batch, so the capture without a screenshot
    // leaves a gap between 1 and 3; each image is followed by two br tags, and the last by the pre
    // element.
    EXPECT_TRUE(html.contains(u"\" width=\"640\" height=\"480\" alt=\"Corvalume screenshot 1\"><br><br><img src="_s));
    EXPECT_TRUE(html.contains(u"\" width=\"300\" height=\"200\" alt=\"Corvalume screenshot 3\"><br><br>"_s + kPreStart));
    EXPECT_EQ(html.count(u"<img "_s), 2);

    const auto rtf = RtfReading::read(*item.data(Type::rtf));
    ASSERT_TRUE(rtf.has_value());
    EXPECT_TRUE(rtf->balanced);
    ASSERT_EQ(rtf->pictures.size(), 2u);
    EXPECT_EQ(rtf->pictures[0].data, first);
    EXPECT_EQ(rtf->pictures[1].data, third);
    // The 300 × 200 picture fits unscaled, so its goal width is 300 × 20 = 6000.
    EXPECT_TRUE(rtf->pictures[1].controlWords.contains(u"picwgoal6000"_s));
    // Two newlines per picture, so four for two pictures, come before the text.
    EXPECT_EQ(rtf->text, u"\n\n\n\n"_s + batch.contextText());
    // The original bytes come back in capture order, skipping the capture that has none.
    EXPECT_EQ(Clip::validImagePNGs(batch), (QList<QByteArray>{first, third}));
}

TEST(CaptureClipboardService, BatchPngFlavourOnlyForExactlyOneScreenshot)
{
    const QByteArray png = pngOf(64, 48);
    const CaptureBatch one({capture(std::nullopt), capture(png), capture(QByteArray("broken"))},
                           BatchContextStyle::compact);
    const PasteboardItem item = Clip::makeItem(one);
    // With exactly one valid screenshot among three captures, the PNG flavour appears after HTML,
    // but still no TIFF; the broken capture and the empty one add nothing.
    EXPECT_EQ(item.types(), (QStringList{Type::rtf, Type::html, Type::png, Type::plainText, Type::batchIdentity}));
    EXPECT_EQ(item.data(Type::png), png);

    const CaptureBatch none({capture(std::nullopt), capture(QByteArray("broken"))}, BatchContextStyle::full);
    const PasteboardItem textOnly = Clip::makeItem(none);
    EXPECT_EQ(textOnly.types(), (QStringList{Type::html, Type::plainText, Type::batchIdentity}));
    // With no valid screenshot, the HTML is only the escaped text block.
    EXPECT_EQ(*textOnly.string(Type::html),
              kHead + kPreStart + Clip::escapeHTML(none.contextText()) + u"</pre></body></html>"_s);
    EXPECT_TRUE(Clip::validImagePNGs(none).isEmpty());
}

TEST(CaptureClipboardService, ScreenshotInvalidAtCopyTimeIsLeftOut)
{
    // Marked usable when the batch was prepared, yet not decodable now: left out of the pictures, still
    // part of the fingerprint.
    const CaptureResult broken = capture(statedOnlyPng(40, 40));
    const CaptureBatch batch({broken}, BatchContextStyle::full);
    // imagePNGs counts the header-only PNG because it has bytes, yet makeItem decodes it and
    // writes no picture, and hence no RTF.
    EXPECT_EQ(batch.imagePNGs().size(), 1);
    EXPECT_EQ(Clip::makeItem(batch).types(), (QStringList{Type::html, Type::plainText, Type::batchIdentity}));
    CaptureResult other = broken;
    other.pngData = statedOnlyPng(40, 41);
    // Changing only the stated height changes the fingerprint, so a screenshot's raw bytes count
    // even when the item leaves it out.
    EXPECT_NE(Clip::batchIdentifier(batch), Clip::batchIdentifier(CaptureBatch({other}, BatchContextStyle::full)));
}

TEST(CaptureClipboardService, ACheckedBatchIsWrittenWithoutDecodingAgain)
{
    // Complete and within the limit, but no picture: only a decode tells. A batch whose screenshots were
    // checked in advance takes the check's word and reads the size from the header.
    const CaptureResult stated = capture(statedOnlyPng(800, 600));
    const CaptureResult failed = capture(statedOnlyPng(40, 40));
    const CaptureResult cut = capture(pngOf(30, 20).left(40));
    // Built as already checked, with failed listed as unavailable. stated is taken as valid
    // without decoding and sized from its header, 800 × 600 fitting as 640 × 480. failed is
    // excluded by the list. cut keeps only its first 40 bytes and fails the structural check that
    // still runs.
    const CaptureBatch checked({stated, failed, cut}, BatchContextStyle::full, {failed.id}, true);
    EXPECT_EQ(Clip::validImagePNGs(checked), QList<QByteArray>{*stated.pngData});
    const QString html = *Clip::makeItem(checked).string(Type::html);
    EXPECT_TRUE(html.contains(u"\" width=\"640\" height=\"480\" alt=\"Corvalume screenshot 1\""_s));
    EXPECT_EQ(html.count(u"<img "_s), 1) << "a stated size is not taken for a file that is cut short";

    // Without the checked flag, every screenshot is decoded again and none of the three survives.
    const CaptureBatch unchecked({stated, failed, cut}, BatchContextStyle::full, {failed.id});
    EXPECT_TRUE(Clip::validImagePNGs(unchecked).isEmpty());
}

TEST(CaptureClipboardService, FingerprintIsLengthPrefixedChunks)
{
    const CaptureResult a = capture(QByteArray("\x89PNG-ish", 8));
    const CaptureResult b = capture(std::nullopt);
    const CaptureBatch batch({a, b}, BatchContextStyle::compact);

    QByteArray stream;
    // Each field is preceded by its byte length as an 8-byte big-endian number, so fields cannot
    // run into each other and different field lists cannot give the same stream.
    auto chunk = [&](const QByteArray& bytes) {
        QByteArray length(8, '\0');
        qToBigEndian<quint64>(quint64(bytes.size()), length.data());
        stream += length + bytes;
    };
    // Stream order: version tag, style name, context text as UTF-8, then per capture its
    // upper-case brace-less UUID and its PNG bytes, with an empty chunk where there is no
    // screenshot.
    chunk("corvalume-batch-v1");
    chunk("compact");
    chunk(batch.contextText().toUtf8());
    chunk(a.id.toString(QUuid::WithoutBraces).toUpper().toLatin1());
    chunk(*a.pngData);
    chunk(b.id.toString(QUuid::WithoutBraces).toUpper().toLatin1());
    chunk({});
    // Skips the first length and the 18-byte tag; the next 15 bytes are the length 7 followed by
    // compact.
    EXPECT_EQ(stream.mid(8 + 18, 15), QByteArray("\0\0\0\0\0\0\0\x07" "compact", 15));
    // The identifier is the lower-case hex SHA-256 of that stream.
    EXPECT_EQ(Clip::batchIdentifier(batch),
              QString::fromLatin1(QCryptographicHash::hash(stream, QCryptographicHash::Sha256).toHex()));
}

TEST(CaptureClipboardService, FingerprintIsStableAndSensitive)
{
    const CaptureResult a = capture(pngOf(20, 10));
    const CaptureResult b = capture(pngOf(10, 20), u"Second"_s);
    const CaptureBatch batch({a, b}, BatchContextStyle::full);
    const QString id = Clip::batchIdentifier(batch);
    // 64 lower-case hex digits is a SHA-256 digest in hex; rebuilding the same batch gives the
    // same value, so nothing random enters it.
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(id).hasMatch());
    EXPECT_EQ(Clip::batchIdentifier(CaptureBatch({a, b}, BatchContextStyle::full)), id);

    CaptureResult otherId = a;
    otherId.id = QUuid::createUuid();
    CaptureResult otherText = a;
    otherText.accessibilityText += u'!';
    CaptureResult otherByte = a;
    QByteArray bytes = *a.pngData;
    // Flips the lowest bit of the last PNG byte.
    bytes[bytes.size() - 1] = char(bytes.back() ^ 1);
    otherByte.pngData = bytes;
    struct Case {
        const char* name;
        CaptureBatch batch;
    };
    // Each case changes exactly one input from the reference batch and must change the
    // fingerprint.
    const std::vector<Case> cases = {
        {"style", CaptureBatch({a, b}, BatchContextStyle::compact)},
        {"order", CaptureBatch({b, a}, BatchContextStyle::full)},
        {"identifier", CaptureBatch({otherId, b}, BatchContextStyle::full)},
        {"text", CaptureBatch({otherText, b}, BatchContextStyle::full)},
        {"one PNG byte", CaptureBatch({otherByte, b}, BatchContextStyle::full)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(Clip::batchIdentifier(c.batch), id);
    }
}

TEST(CaptureClipboardService, RecognisesItsBatchItemAgain)
{
    const CaptureBatch batch({capture(pngOf(20, 10)), capture(std::nullopt)}, BatchContextStyle::full);
    const CaptureBatch otherBatch({capture(pngOf(20, 10))}, BatchContextStyle::full);
    const PasteboardItem item = Clip::makeItem(batch);
    // A match needs both the stored fingerprint and the content to agree with the batch.
    EXPECT_TRUE(Clip::matchesBatchIdentity(item, batch));
    EXPECT_FALSE(Clip::matchesBatchIdentity(Clip::makeItem(otherBatch), batch));

    // Here the fingerprint still matches but the plain text differs by one space, and the item is
    // not recognised.
    PasteboardItem edited = item;
    edited.setString(Type::plainText, batch.contextText() + u" "_s);
    EXPECT_FALSE(Clip::matchesBatchIdentity(edited, batch));

    PasteboardItem withoutFingerprint;
    withoutFingerprint.setString(Type::plainText, batch.contextText());
    EXPECT_FALSE(Clip::matchesBatchIdentity(withoutFingerprint, batch));

    // The pasteboard overload checks whatever is on it now, so a foreign copy without a
    // fingerprint ends the match.
    FakePasteboard pasteboard;
    pasteboard.clearContents();
    pasteboard.write(item);
    EXPECT_TRUE(Clip::matchesBatchIdentity(pasteboard, batch));
    pasteboard.simulateForeignCopy(withoutFingerprint);
    EXPECT_FALSE(Clip::matchesBatchIdentity(pasteboard, batch));
}

// Text from other programs goes into every text flavour; none of it may act as markup or RTF.
TEST(CaptureClipboardService, HostileTextArrivesAsInertText)
{
    // Titles carrying markup, entities, RTF control sequences, a NUL, lone surrogates and control
    // characters; each one ends up in the context text.
    const std::vector<QString> titles = {
        u"<script>alert('x')</script>"_s,
        u"Tom & Jerry &amp; \"quotes\" 'single'"_s,
        u"\\par}{\\object\\objemb{\\*\\objdata 0102}}\\pict"_s,
        u"{\\rtf1 nested}\\u-3?\\'e9"_s,
        QString(u"nul\u0000inside"_s),
        u"lone \xD800 high and \xDC00 low"_s,
        u"</pre><img src=x onerror=alert(1)>"_s,
        u"bell\a form\f feed\x1b escape\x7f"_s,
    };
    for (const QString& title : titles) {
        // Traced as hex so unprintable titles stay readable in failure output.
        SCOPED_TRACE(qPrintable(title.toUtf8().toHex(' ')));
        const CaptureResult shot = capture(pngOf(8, 8), title);
        const QString context = shot.contextText();
        const PasteboardItem item = Clip::makeItem(shot);

        // Plain text: exactly the context text, as UTF-8.
        EXPECT_EQ(item.data(Type::plainText), context.toUtf8());

        // HTML: only the document's own tags; the text inside the pre element decodes back.
        const QString html = *item.string(Type::html);
        QStringList tags;
        // Collects the first six characters of every tag; the list must equal the document's own
        // tags exactly, so no title text adds or removes one.
        static const QRegularExpression tag(u"<[^>]*>"_s);
        for (auto it = tag.globalMatch(html); it.hasNext();)
            tags << it.next().captured().left(6);
        EXPECT_EQ(tags, (QStringList{u"<!doct"_s, u"<html>"_s, u"<head>"_s, u"<meta "_s, u"</head"_s, u"<body>"_s,
                                     u"<img s"_s, u"<br>"_s, u"<br>"_s, u"<pre s"_s, u"</pre>"_s, u"</body"_s,
                                     u"</html"_s}));
        QString inside = html.section(kPreStart, 1).section(u"</pre>"_s, 0, 0);
        // Inside the text block, no raw angle bracket or double quote may survive escaping.
        EXPECT_FALSE(inside.contains(u'<') || inside.contains(u'>') || inside.contains(u'"'));
        // Entities are undone with &amp; last, so escaped text such as &amp;lt; is not decoded
        // twice into <.
        inside.replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&quot;"_s, u"\""_s);
        inside.replace(u"&#39;"_s, u"'"_s).replace(u"&amp;"_s, u"&"_s);
        // Compared with the context after a UTF-8 round trip, which turns lone surrogates into
        // U+FFFD.
        EXPECT_EQ(inside, QString::fromUtf8(context.toUtf8()));

        // RTF: one picture, text that reads back as the context text minus invisible control characters,
        // and no control word beyond the document's own.
        const auto rtf = RtfReading::read(*item.data(Type::rtf));
        ASSERT_TRUE(rtf.has_value());
        EXPECT_TRUE(rtf->balanced);
        EXPECT_EQ(rtf->pictures.size(), 1u);
        // A nesting depth of 3 is the document's own structure; braces in the title must not open
        // further groups.
        EXPECT_EQ(rtf->maxDepth, 3);
        QString visible;
        // Builds the text RTF should show. A lone surrogate, meaning a high one without a
        // following low or a low one without a preceding high, becomes U+FFFD. Characters below
        // 0x20 other than newline and tab are dropped, and so is 0x7f. Everything else stays.
        for (qsizetype i = 0; i < context.size(); ++i) {
            const QChar c = context[i];
            if (c.isSurrogate() && !(c.isHighSurrogate() && i + 1 < context.size() && context[i + 1].isLowSurrogate())
                && !(c.isLowSurrogate() && i > 0 && context[i - 1].isHighSurrogate()))
                visible += QChar(0xFFFD);
            else if ((c.unicode() >= 0x20 && c.unicode() != 0x7f) || c == u'\n' || c == u'\t')
                visible += c;
        }
        EXPECT_EQ(rtf->text, u"\n\n"_s + visible);
        for (const QString& word : rtf->controlWords) {
            // Only header, font table, font size, paragraph, tab and Unicode escape words are
            // allowed; any other word would mean title text was read as RTF.
            static const QRegularExpression allowed(
                u"^(rtf1|ansi|ansicpg1252|deff0|uc1|fonttbl|f0|fswiss|fcharset0|fs26|par|tab|u-?\\d+)$"_s);
            EXPECT_TRUE(allowed.match(word).hasMatch()) << qPrintable(word);
        }
    }
}

}  // namespace
