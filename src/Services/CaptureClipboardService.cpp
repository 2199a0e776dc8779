/*
 * Builds pasteboard items from captures and batches as rich text, HTML, PNG, TIFF and plain-text
 * flavours. It also computes the SHA-256 fingerprint that lets a batch be recognised on the
 * pasteboard later. A screenshot is vetted by walking its PNG chunk structure and bounding its
 * stated pixel count before anything is decoded; validatedPreview() then decodes a thumbnail. A
 * batch whose screenshots were checked in advance skips that decode and relies on the stated size
 * alone. Every function works only on its arguments and the constants here.
 */
#include "Services/CaptureClipboardService.h"

#include "Platform/Pasteboard.h"
#include "Platform/PasteboardType.h"
#include "Support/RtfDocument.h"
#include "Support/UnicodeText.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume::CaptureClipboardService {

namespace {

// The box displaySize() fits screenshots into; the width and height written into HTML and rich
// text come from it.
constexpr double kDisplayWidth = 640;
constexpr double kDisplayHeight = 480;
constexpr int kBodyPointSize = 13;
constexpr qint64 kPngSignatureSize = 8;
// Names the fingerprint scheme; never changes, or items copied by older builds stop being recognised.
const QByteArray kFingerprintVersion("corvalume-batch-v1");
static_assert(sizeof("corvalume-batch-v1") - 1 == 18);

// One screenshot as it goes into an item: the bytes unchanged, its sizes, its position in the batch
// (0 for a single capture).
struct Picture {
    QByteArray png;
    QSize pixelSize;
    QSize displaySize;
    // 0 adds no number to the HTML alt text; batch pictures carry their position counted from 1.
    qsizetype ordinal = 0;
};

quint32 bigEndian32(const char* p)
{
    return qFromBigEndian<quint32>(p);
}

// The size a PNG states in its header, provided the file is whole: the header chunk first, then chunk
// after chunk, each within the data, up to the end chunk. Nothing is decoded.
std::optional<QSize> completePngSize(const QByteArray& data)
{
    if (!ScreenshotImage::hasPngSignature(data))
        return std::nullopt;
    const qint64 size = data.size();
    qint64 offset = kPngSignatureSize;
    std::optional<QSize> stated;
    // Each chunk needs 12 bytes besides its data (length, type, CRC); a 13-byte IHDR right after
    // the 8-byte signature spans offsets 8 to 33, so the next chunk starts at 33.
    while (offset + 12 <= size) {
        const char* chunk = data.constData() + offset;
        const qint64 length = bigEndian32(chunk);
        const QByteArrayView type(chunk + 4, 4);
        // The chunk's end is checked against the data before any of its fields is read.
        if (length > 0x7fffffff || offset + 12 + length > size)
            return std::nullopt;
        // The first chunk must be a 13-byte IHDR; width and height are the first two fields of its
        // data, at chunk offsets 8 and 12.
        if (!stated) {
            if (type != "IHDR" || length != 13)
                return std::nullopt;
            const quint32 width = bigEndian32(chunk + 8);
            const quint32 height = bigEndian32(chunk + 12);
            if (width > 0x7fffffff || height > 0x7fffffff)
                return std::nullopt;
            stated = QSize(int(width), int(height));
        } else if (type == "IEND") {
            return stated;
        }
        offset += 12 + length;
    }
    // Running out of data before IEND means the file is cut short.
    return std::nullopt;
}

// The size a whole PNG states, within the pixel limit; nothing is decoded.
std::optional<QSize> statedPictureSize(const QByteArray& png)
{
    const std::optional<QSize> stated = completePngSize(png);
    if (!stated)
        return std::nullopt;
    const qint64 w = stated->width();
    const qint64 h = stated->height();
    // For positive integers, w > max / h with integer division holds exactly when w × h > max, so
    // the test never forms the product.
    if (w <= 0 || h <= 0 || w > maximumImagePixels / h)
        return std::nullopt;
    return stated;
}

QByteArray richDocument(const std::vector<Picture>& pictures, const QString& context, bool separatorInBodyFont)
{
    RtfDocument document;
    for (const Picture& picture : pictures) {
        document.addPngPicture(picture.png, picture.pixelSize, picture.displaySize);
        // In a batch each picture is followed by a blank line in the default font; a single
        // capture instead puts the break inside the body-font text.
        if (!separatorInBodyFont)
            document.addText(u"\n\n"_s);
    }
    document.addText(separatorInBodyFont ? u"\n\n"_s + context : context, kBodyPointSize);
    return document.toRtf();
}

QByteArray htmlDocument(const std::vector<Picture>& pictures, const QString& context)
{
    QByteArray html = "<!doctype html><html><head><meta charset=\"UTF-8\"></head><body>";
    for (const Picture& picture : pictures) {
        // The PNG is embedded as base64, so the HTML needs no outside file; width and height are
        // the display size, not the pixel size.
        html += "<img src=\"data:image/png;base64,";
        html += picture.png.toBase64();
        html += "\" width=\"" + QByteArray::number(picture.displaySize.width()) + "\" height=\""
            + QByteArray::number(picture.displaySize.height()) + "\" alt=\"Corvalume screenshot";
        if (picture.ordinal > 0)
            html += ' ' + QByteArray::number(picture.ordinal);
        html += "\"><br><br>";
    }
    // The context goes into an escaped pre block, so its line breaks and spaces survive while long
    // lines still wrap.
    html += "<pre style=\"white-space:pre-wrap;overflow-wrap:break-word;font:13px system-ui,sans-serif\">";
    html += escapeHTML(context).toUtf8();
    html += "</pre></body></html>";
    return html;
}

std::vector<Picture> validatedPictures(const CaptureBatch& batch)
{
    std::vector<Picture> pictures;
    const auto& captures = batch.captures();
    for (std::size_t i = 0; i < captures.size(); ++i) {
        const CaptureResult& capture = captures[i];
        // The ordinal is the capture's position i + 1, so skipped captures leave gaps: the third
        // capture stays screenshot 3 when the second has none.
        if (!capture.pngData || batch.unavailableImageIDs().contains(capture.id))
            continue;
        // A checked batch's screenshots passed validatedPreview() already; their stated size is enough.
        std::optional<QSize> pixelSize;
        if (batch.screenshotsChecked())
            pixelSize = statedPictureSize(*capture.pngData);
        else if (const auto preview = validatedPreview(*capture.pngData))
            pixelSize = preview->pixelSize;
        if (!pixelSize)
            continue;
        pictures.push_back(
            {*capture.pngData, *pixelSize, displaySize(QSizeF(*pixelSize)), qsizetype(i + 1)});
    }
    return pictures;
}

void addChunk(QCryptographicHash& hash, QByteArrayView chunk)
{
    // Each chunk is preceded by its length as 8 big-endian bytes, so boundaries cannot shift: "ab"
    // then "c" hashes differently from "a" then "bc".
    const quint64 length = qToBigEndian<quint64>(quint64(chunk.size()));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
    hash.addData(chunk);
}

// The plain text first; the fingerprint is read and computed only when the text is the batch's.
template <typename Flavours>
bool matchesBatchIdentityIn(const Flavours& flavours, const CaptureBatch& batch)
{
    const auto text = flavours.string(PasteboardType::plainText);
    if (!text || !text::equal(*text, batch.contextText()))
        return false;
    const auto fingerprint = flavours.string(PasteboardType::batchIdentity);
    return fingerprint && *fingerprint == batchIdentifier(batch);
}

}  // namespace

PasteboardItem makeItem(const CaptureResult& capture)
{
    // A PNG that fails to prepare gives the text-only item.
    return makeItem(capture, capture.pngData ? ScreenshotImage::prepare(*capture.pngData) : std::nullopt);
}

PasteboardItem makeItem(const CaptureResult& capture, const std::optional<PreparedScreenshot>& screenshot)
{
    PasteboardItem item;
    const QString context = capture.contextText();
    if (capture.pngData && screenshot) {
        const QSize size = screenshot->pixelSize;
        const std::vector<Picture> pictures{{*capture.pngData, size, displaySize(QSizeF(size)), 0}};
        item.setData(PasteboardType::rtf, richDocument(pictures, context, true));
        item.setData(PasteboardType::html, htmlDocument(pictures, context));
        item.setData(PasteboardType::png, *capture.pngData);
        // TIFF is added only when preparation produced one.
        if (!screenshot->tiff.isEmpty())
            item.setData(PasteboardType::tiff, screenshot->tiff);
    } else {
        item.setData(PasteboardType::html, htmlDocument({}, context));
    }
    item.setString(PasteboardType::plainText, context);
    return item;
}

PasteboardItem makeItem(const CaptureBatch& batch)
{
    PasteboardItem item;
    const std::vector<Picture> pictures = validatedPictures(batch);
    // Rich text needs at least one picture; HTML is always written, without images when none is
    // valid.
    if (!pictures.empty())
        item.setData(PasteboardType::rtf, richDocument(pictures, batch.contextText(), false));
    item.setData(PasteboardType::html, htmlDocument(pictures, batch.contextText()));
    // A bare PNG flavour can hold one image only, so it is offered just when exactly one picture
    // is valid.
    if (pictures.size() == 1)
        item.setData(PasteboardType::png, pictures.front().png);
    item.setString(PasteboardType::plainText, batch.contextText());
    item.setString(PasteboardType::batchIdentity, batchIdentifier(batch));
    return item;
}

QSet<QUuid> unavailableImageIDs(const std::vector<CaptureResult>& captures)
{
    QSet<QUuid> seen;
    QSet<QUuid> unavailable;
    for (const CaptureResult& capture : captures) {
        if (seen.contains(capture.id))
            continue;
        seen.insert(capture.id);
        // A capture without PNG bytes is never counted as unavailable; the seen set keeps a
        // repeated id from being decoded twice.
        if (capture.pngData && !validatedPreview(*capture.pngData))
            unavailable.insert(capture.id);
    }
    return unavailable;
}

QList<QByteArray> validImagePNGs(const CaptureBatch& batch)
{
    QList<QByteArray> pngs;
    for (const Picture& picture : validatedPictures(batch))
        pngs << picture.png;
    return pngs;
}

QString batchIdentifier(const CaptureBatch& batch)
{
    // A stored fingerprint, as set by the batch preparer, is returned as is and no hashing is
    // done.
    if (!batch.identity().isEmpty())
        return batch.identity();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    addChunk(hash, kFingerprintVersion);
    addChunk(hash, rawValue(batch.contextStyle()).toUtf8());
    addChunk(hash, batch.contextText().toUtf8());
    for (const CaptureResult& capture : batch.captures()) {
        // Ids are hashed as upper-case text without braces, followed by their PNG bytes, in batch
        // order, so reordering captures changes the fingerprint.
        addChunk(hash, capture.id.toString(QUuid::WithoutBraces).toUpper().toUtf8());
        addChunk(hash, capture.pngData ? QByteArrayView(*capture.pngData) : QByteArrayView());
    }
    // toHex gives lower-case digits: the 32 digest bytes become 64 characters.
    return QString::fromLatin1(hash.result().toHex());
}

bool matchesBatchIdentity(const PasteboardItem& item, const CaptureBatch& batch)
{
    return matchesBatchIdentityIn(item, batch);
}

bool matchesBatchIdentity(const Pasteboard& pasteboard, const CaptureBatch& batch)
{
    return matchesBatchIdentityIn(pasteboard, batch);
}

QSize displaySize(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    // Example: 1920 × 1080 gives scale min(1, 1/3, 4/9) = 1/3, so 640 × 360; 300 × 200 stays as it
    // is because the scale is capped at 1.
    const double scale = std::min({1.0, kDisplayWidth / w, kDisplayHeight / h});
    // A 10000 × 1 image scales to 640 × 0.064, whose height floors to 0 and is raised to 1.
    return QSize(int(std::max(1.0, std::floor(w * scale))), int(std::max(1.0, std::floor(h * scale))));
}

QString escapeHTML(const QString& text)
{
    QString escaped = text;
    // The ampersand goes first; replacing it later would also escape the ampersands of the
    // entities written by the other replacements.
    escaped.replace(u'&', u"&amp;"_s);
    escaped.replace(u'<', u"&lt;"_s);
    escaped.replace(u'>', u"&gt;"_s);
    escaped.replace(u'"', u"&quot;"_s);
    escaped.replace(u'\'', u"&#39;"_s);
    return escaped;
}

std::optional<DecodedPreview> validatedPreview(const QByteArray& png)
{
    const std::optional<QSize> stated = statedPictureSize(png);
    if (!stated)
        return std::nullopt;
    const QSize size = displaySize(QSizeF(*stated));
    // Decoding straight to display size keeps a full-size image out of memory; a null image means
    // the pixels failed to decode despite a sound chunk structure.
    const QImage thumbnail = ScreenshotImage::decodeScaled(png, size);
    if (thumbnail.isNull())
        return std::nullopt;
    return DecodedPreview{thumbnail, size, *stated};
}

}  // namespace corvalume::CaptureClipboardService
