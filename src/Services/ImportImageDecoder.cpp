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

struct Picture {
    QImage image;
    int imageCount = 0;
};

bool startsWith(const QByteArray& data, QByteArrayView prefix)
{
    return QByteArrayView(data).startsWith(prefix);
}

Result<Picture, CaptureImportError> decodeWithQt(const QByteArray& data, const char* format)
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

    Picture picture{reader.read(), imageCount};
    if (picture.image.isNull()) {
        qCDebug(lcImport) << "image decoding failed:" << format << reader.error();
        return unexpected(CaptureImportError::invalidImage);
    }
    return picture;
}

Result<Picture, CaptureImportError> decodeHeif(const HeifDecoding& heif, const QByteArray& data)
{
    const std::optional<HeifDecoding::Header> header = heif.readHeader(data);
    if (!header || header->width <= 0 || header->height <= 0)
        return unexpected(CaptureImportError::invalidImage);
    if (auto valid = CaptureImportService::validatePixelDimensions(header->width, header->height); !valid)
        return unexpected(valid.error());
    Picture picture{heif.decodePrimaryImage(data), header->imageCount};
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

    Result<Picture, CaptureImportError> picture =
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
