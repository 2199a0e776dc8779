#include "Services/ImportImageDecoder.h"

#include "Platform/HeifDecoding.h"
#include "Services/CaptureImportService.h"
#include "Support/Logging.h"
#include "Support/PngEncoding.h"

#include <QBuffer>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// The most memory one decoded picture may take: the largest accepted size at four bytes a pixel. Wider
// pixels (16-bit or floating-point channels) are refused beyond it, so that a small file cannot claim
// gigabytes. Checked against the declared size and pixel format before decoding; Qt's process-wide
// allocation limit stays as the last guard.
constexpr qint64 maximumDecodedBytes = CaptureImportService::maximumImagePixels * 4;

// Each scan of a progressive JPEG is a pass over the whole picture, so a small file of many empty scans
// would keep the decoder busy for minutes. A photograph has about ten.
constexpr int maximumJpegScans = 300;

struct DecodedPicture {
    QImage image;
    int imageCount = 0;
};

bool startsWith(const QByteArray& data, QByteArrayView prefix)
{
    return QByteArrayView(data).startsWith(prefix);
}

// The start-of-scan markers of a JPEG, counted by walking its segments and stepping over entropy-coded
// data; counting stops once past `limit`. Linear in the size of the file.
int jpegScanCount(QByteArrayView data, int limit)
{
    int scans = 0;
    const qsizetype size = data.size();
    qsizetype i = 2;  // after the start-of-image marker
    while (i + 1 < size) {
        if (quint8(data[i]) != 0xff) {
            ++i;  // entropy-coded data
            continue;
        }
        const quint8 marker = quint8(data[i + 1]);
        if (marker == 0xff) {
            ++i;  // fill byte
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7)) {
            i += 2;  // stuffed byte, or a marker without a length
            continue;
        }
        if (marker == 0xd9 || i + 3 >= size)
            break;  // end of image
        if (marker == 0xda && ++scans > limit)
            break;
        i += 2 + ((qsizetype(quint8(data[i + 2])) << 8) | quint8(data[i + 3]));
    }
    return scans;
}

Result<DecodedPicture, CaptureImportError> decodeWithQt(const QByteArray& data, const char* format)
{
    QByteArray bytes = data;  // shares the data; the buffer is opened read-only, so nothing is copied
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, format);
    reader.setAutoDetectImageFormat(false);  // only the reader of the sniffed format sees these bytes
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);

    // Counted first: once the TIFF reader has been asked for the size, it reports a single page.
    const int imageCount = reader.imageCount();
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() <= 0 || declared.height() <= 0)
        return unexpected(CaptureImportError::invalidImage);
    if (auto valid = CaptureImportService::validatePixelDimensions(declared.width(), declared.height()); !valid)
        return unexpected(valid.error());
    const QImage::Format pixelFormat = reader.imageFormat();
    const qint64 bitsPerPixel =
        pixelFormat == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(pixelFormat).bitsPerPixel();
    if (qint64(declared.width()) * declared.height() * bitsPerPixel / 8 > maximumDecodedBytes) {
        qCDebug(lcImport) << "image refused: its pixels would take" << bitsPerPixel << "bits each";
        return unexpected(CaptureImportError::invalidImage);
    }
    if (qstrcmp(format, "jpeg") == 0 && jpegScanCount(data, maximumJpegScans) > maximumJpegScans) {
        qCDebug(lcImport) << "image refused: a JPEG of more than" << maximumJpegScans << "scans";
        return unexpected(CaptureImportError::invalidImage);
    }

    DecodedPicture picture{reader.read(), imageCount};
    if (picture.image.isNull()) {
        qCDebug(lcImport) << "image decoding failed:" << format << reader.error();
        return unexpected(CaptureImportError::invalidImage);
    }
    return picture;
}

Result<DecodedPicture, CaptureImportError> decodeHeif(const HeifDecoding& heif, const QByteArray& data)
{
    const std::optional<HeifDecoding::Header> header = heif.readHeader(data);
    if (!header || header->width <= 0 || header->height <= 0)
        return unexpected(CaptureImportError::invalidImage);
    if (auto valid = CaptureImportService::validatePixelDimensions(header->width, header->height); !valid)
        return unexpected(valid.error());
    DecodedPicture picture{heif.decodePrimaryImage(data), header->imageCount};
    if (picture.image.isNull())
        return unexpected(CaptureImportError::invalidImage);
    return picture;
}

const char* qtFormatName(ImportImageDecoder::Format format)
{
    switch (format) {
    case ImportImageDecoder::Format::png:
        return "png";
    case ImportImageDecoder::Format::jpeg:
        return "jpeg";
    case ImportImageDecoder::Format::tiff:
        return "tiff";
    case ImportImageDecoder::Format::heif:
        break;
    }
    return nullptr;
}

}  // namespace

std::optional<ImportImageDecoder::Format> ImportImageDecoder::sniff(const QByteArray& data)
{
    if (startsWith(data, "\x89PNG\r\n\x1a\n"))
        return Format::png;
    if (startsWith(data, "\xff\xd8\xff"))
        return Format::jpeg;
    if (startsWith(data, QByteArrayView("II*\0", 4)) || startsWith(data, QByteArrayView("MM\0*", 4))
        || startsWith(data, QByteArrayView("II+\0", 4)) || startsWith(data, QByteArrayView("MM\0+", 4)))
        return Format::tiff;
    // An ISO base media file whose major brand is one of the HEIF image or sequence brands.
    static constexpr QByteArrayView heifBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                                    "hevm", "hevs", "mif1", "msf1"};
    if (data.size() >= 12 && QByteArrayView(data).sliced(4, 4) == "ftyp") {
        const QByteArrayView brand = QByteArrayView(data).sliced(8, 4);
        if (std::find(std::begin(heifBrands), std::end(heifBrands), brand) != std::end(heifBrands))
            return Format::heif;
    }
    return std::nullopt;
}

Result<ImportImageDecoder::DecodedImage, CaptureImportError> ImportImageDecoder::decode(const QByteArray& data,
                                                                                        qint64 byteBudget) const
{
    if (data.size() > byteBudget)
        return unexpected(CaptureImportError::inputTooLarge);
    const std::optional<Format> format = sniff(data);
    if (!format)
        return unexpected(CaptureImportError::invalidImage);

    Result<DecodedPicture, CaptureImportError> picture =
        *format == Format::heif ? decodeHeif(m_heif, data) : decodeWithQt(data, qtFormatName(*format));
    if (!picture)
        return unexpected(picture.error());
    const QImage& image = picture->image;
    if (auto valid = CaptureImportService::validatePixelDimensions(image.width(), image.height()); !valid)
        return unexpected(valid.error());

    std::optional<QByteArray> png = encodePng(image);
    if (!png)
        return unexpected(CaptureImportError::invalidImage);
    DecodedImage decoded{image, std::move(*png), {}};
    if (picture->imageCount > 1)
        decoded.warnings << u"Only the first image or page of this multi-image file was imported."_s;
    return decoded;
}

}  // namespace corvalume
