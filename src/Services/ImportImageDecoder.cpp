#include "Services/ImportImageDecoder.h"

#include "Platform/HeifDecoding.h"
#include "Services/CaptureImportService.h"
#include "Support/ImageCodecs/ImageFileDecoding.h"
#include "Support/Logging.h"
#include "Support/ImageCodecs/PngEncoding.h"

#include <new>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// The most memory one decoded picture may take: the largest accepted size at four bytes a pixel. A picture
// of wider pixels (16-bit or floating-point channels) that would take more is decoded at 8 bits a channel,
// so that a deep picture within the pixel limit always comes in and none takes more than an 8-bit one. The
// decoders check it against the declared size and pixel format before decoding.
constexpr qint64 maximumDecodedBytes = CaptureImportService::maximumImagePixels * 4;

constexpr imagefiles::Limits limits{CaptureImportService::maximumImagePixels, maximumDecodedBytes};

struct DecodedPicture {
    QImage image;
    int imageCount = 0;
};

bool startsWith(const QByteArray& data, QByteArrayView prefix)
{
    return QByteArrayView(data).startsWith(prefix);
}

// The PNG encode of a picture begun while its rows are decoded: a photo's decode and encode take about as
// long as each other, and the encode's bands go to the other cores while the decode goes on.
class EncodeAlongsideDecode : public imagefiles::RowWatcher {
public:
    void begin(const QImage& image) override
    {
        try {
            m_encode.emplace(image);
        } catch (const std::bad_alloc&) {
            m_encode.reset();  // encoded whole once decoded
        }
    }
    void rowsWritten(int rows) override
    {
        if (m_encode)
            m_encode->rowsWritten(rows);
    }

    // The PNG of the decoded picture.
    std::optional<QByteArray> png(const QImage& image)
    {
        return m_encode ? m_encode->finish(image) : encodePng(image);
    }

private:
    std::optional<PngEncodeAlongside> m_encode;
};

Result<DecodedPicture, CaptureImportError> decodeFile(ImportImageDecoder::Format format, const QByteArray& data,
                                                      EncodeAlongsideDecode& encode)
{
    using Format = ImportImageDecoder::Format;
    const imagefiles::Decoded decoded = format == Format::png ? imagefiles::decodePng(data, limits)
        : format == Format::jpeg                              ? imagefiles::decodeJpeg(data, limits, &encode)
                                                              : imagefiles::decodeTiff(data, limits);
    if (!decoded) {
        qCDebug(lcImport) << "image refused:" << int(format) << int(decoded.error());
        return unexpected(decoded.error() == imagefiles::Refusal::tooManyPixels ? CaptureImportError::imageTooLarge
                                                                                : CaptureImportError::invalidImage);
    }
    return DecodedPicture{decoded->image, decoded->imageCount};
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

    EncodeAlongsideDecode encode;
    Result<DecodedPicture, CaptureImportError> picture =
        *format == Format::heif ? decodeHeif(m_heif, data) : decodeFile(*format, data, encode);
    if (!picture)
        return unexpected(picture.error());
    const QImage& image = picture->image;
    if (auto valid = CaptureImportService::validatePixelDimensions(image.width(), image.height()); !valid)
        return unexpected(valid.error());

    std::optional<QByteArray> png = encode.png(image);
    if (!png)
        return unexpected(CaptureImportError::invalidImage);
    DecodedImage decoded{image, std::move(*png), {}};
    if (picture->imageCount > 1)
        decoded.warnings << u"Only the first image or page of this multi-image file was imported."_s;
    return decoded;
}

}  // namespace corvalume
