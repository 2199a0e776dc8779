#include "Support/ImageCodecs/ImageFileDecoding.h"

#include "Support/ImageCodecs/ColourProfiles.h"

#include <QColorSpace>
#include <QtEndian>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace corvalume::imagefiles {

namespace jpegdecoding {

namespace {

// Each scan of a progressive JPEG is a pass over the whole picture, so a small file of many empty scans
// would keep the decoder busy for minutes. A photograph has about ten.
constexpr int maximumScans = 300;

// The orientation (1..8) an Exif block's first directory gives, or 1.
int exifOrientation(QByteArrayView exif)
{
    if (!exif.startsWith(QByteArrayView("Exif\0\0", 6)))
        return 1;
    const QByteArrayView tiff = exif.sliced(6);
    if (tiff.size() < 8)
        return 1;
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM"))
        return 1;
    const auto read16 = [&](qsizetype at) -> quint32 {
        return little ? qFromLittleEndian<quint16>(tiff.data() + at) : qFromBigEndian<quint16>(tiff.data() + at);
    };
    const auto read32 = [&](qsizetype at) -> quint32 {
        return little ? qFromLittleEndian<quint32>(tiff.data() + at) : qFromBigEndian<quint32>(tiff.data() + at);
    };
    const quint32 directory = read32(4);
    if (directory > quint32(tiff.size()) || tiff.size() - qsizetype(directory) < 2)
        return 1;
    const quint32 entries = read16(directory);
    for (quint32 i = 0; i < entries; ++i) {
        const qsizetype at = qsizetype(directory) + 2 + qsizetype(i) * 12;
        if (at + 12 > tiff.size())
            break;
        if (read16(at) == 0x0112 && read16(at + 2) == 3 && read32(at + 4) >= 1) {
            const quint32 value = read16(at + 8);
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
}

// The ICC profile carried in ICC_PROFILE segments (APP2) anywhere before the scan, in any order: each
// segment holds its part's number and the count of parts. The first segment of each number counts (a
// repeated one, as a tool that adds a profile after the frame header may leave, is stepped over); empty
// when a part is missing.
class IccProfileParts {
public:
    void add(QByteArrayView segment)
    {
        constexpr QByteArrayView tag("ICC_PROFILE\0", 12);
        if (segment.size() < 14 || !segment.startsWith(tag))
            return;
        const int number = quint8(segment[12]);
        if (m_count == 0)
            m_count = quint8(segment[13]);
        if (number >= 1 && number <= m_count && quint8(segment[13]) == m_count && m_parts[size_t(number)].isNull())
            m_parts[size_t(number)] = segment.sliced(14);
    }

    QByteArray profile() const
    {
        QByteArray profile;
        for (int number = 1; number <= m_count; ++number) {
            if (m_parts[size_t(number)].isNull())
                return {};
            profile += m_parts[size_t(number)];
        }
        return profile;
    }

private:
    std::array<QByteArrayView, 256> m_parts{};
    int m_count = 0;
};

// What walking a JPEG's segments tells before libjpeg reads it.
struct Segments {
    int scans = 0;  // start-of-scan markers, counted up to one past the limit
    // From the application segments before the first scan: the first Exif block (APP1) that turns the
    // picture, and the ICC profile (APP2).
    int orientation = 1;
    IccProfileParts iccProfile;
};

// Walks the segments of a JPEG, stepping over entropy-coded data, until past `scanLimit` scans. Linear in
// the size of the file, and of constant memory. The application segments are read here rather than kept
// by libjpeg, which takes memory for each one it keeps and appends it to a list walked from its start: a
// file of a million empty segments would keep it busy for hours.
Segments segmentsOf(QByteArrayView data, int scanLimit)
{
    Segments segments;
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
        const qsizetype length = (qsizetype(quint8(data[i + 2])) << 8) | quint8(data[i + 3]);
        if (marker == 0xda && ++segments.scans > scanLimit)
            break;
        if (segments.scans == 0 && length >= 2) {
            const QByteArrayView payload = data.sliced(i + 4, std::min(length - 2, size - (i + 4)));
            if (marker == 0xe1 && segments.orientation == 1)
                segments.orientation = exifOrientation(payload);
            else if (marker == 0xe2)
                segments.iccProfile.add(payload);
        }
        i += 2 + length;
    }
    return segments;
}

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// A warning is corrupt data that libjpeg would paper over (a premature end, a bad code, a missing
// marker): the picture is refused rather than shown in part.
void onMessage(j_common_ptr info, int level)
{
    if (level < 0)
        fail(info);
}

void printNothing(j_common_ptr) {}

void limitScans(j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > maximumScans)
        fail(info);
}

// The most memory libjpeg takes to decode the frame read, its cap. A picture of several scans keeps every
// coefficient of every component while they come in: 64 of two bytes a block, its blocks in whole sampling
// units (a 40-megapixel CMYK picture's take 320 MB). Besides them: each component's rows of samples at the
// picture's width in whole blocks (ten row groups at most, with those above and below an upsampled one,
// and its upsampled rows), and tables. Bounded, once the frame has passed the pixel limit with four
// components at most.
qint64 memoryFor(const jpeg_decompress_struct& info)
{
    const auto roundUp = [](qint64 value, qint64 unit) { return (value + unit - 1) / unit * unit; };
    qint64 coefficients = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        coefficients += roundUp(component.width_in_blocks, component.h_samp_factor)
            * roundUp(component.height_in_blocks, component.v_samp_factor) * qint64(sizeof(JBLOCK));
    }
    const qint64 rowWidth = roundUp(info.image_width, qint64(info.max_h_samp_factor) * DCTSIZE);
    const qint64 rows = qint64(info.num_components) * rowWidth * 11 * info.max_v_samp_factor;
    return coefficients + rows + 1024 * 1024;
}

struct Header {
    int width = 0;
    int height = 0;
    bool cmyk = false;
    bool grey = false;
    int orientation = 1;
    QByteArray iccProfile;
};

// Everything that libjpeg may jump out of, with no C++ object of its own: the header first, then (once
// `image` is given) the pixels.
bool readHeader(jpeg_decompress_struct* info, QByteArrayView data, Header* header)
{
    if (setjmp(reinterpret_cast<ErrorManager*>(info->err)->jump))
        return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(data.data()), (unsigned long)data.size());
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    header->width = int(info->image_width);
    header->height = int(info->image_height);
    switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
        header->grey = true;
        info->out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        header->cmyk = true;
        info->out_color_space = JCS_CMYK;
        break;
    default:
        info->out_color_space = JCS_EXT_RGB;
        break;
    }
    return true;
}

// The rows of the picture being written: through a pointer taken once, as the image may be shared with a
// watcher (writing through a shared QImage would copy it).
struct Rows {
    uchar* bits;
    qsizetype bytesPerLine;
    int width;
    int height;
    RowWatcher* watcher;
    uchar* row(int y) const { return bits + qsizetype(y) * bytesPerLine; }
};

// With `cmykRow`, the picture's inks are read into it and turned into the row's RGB: through `cmykToSrgb`
// (the file's profile) when given, else as plain inks.
bool readPixels(jpeg_decompress_struct* info, const Rows* rows, unsigned char* cmykRow, cmsHTRANSFORM cmykToSrgb)
{
    const bool cmyk = cmykRow != nullptr;
    if (setjmp(reinterpret_cast<ErrorManager*>(info->err)->jump))
        return false;
    jpeg_start_decompress(info);
    if (int(info->output_width) != rows->width || int(info->output_height) != rows->height)
        return false;
    while (info->output_scanline < info->output_height) {
        const int y = int(info->output_scanline);
        JSAMPROW row = cmyk ? cmykRow : rows->row(y);
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
        if (cmyk && cmykToSrgb) {
            cmsDoTransform(cmykToSrgb, cmykRow, rows->row(y), cmsUInt32Number(rows->width));
        } else if (cmyk) {
            // Adobe's inverted CMYK, as the writers of such files store it.
            uchar* out = rows->row(y);
            for (int x = 0; x < rows->width; ++x, out += 3) {
                const unsigned char* in = cmykRow + 4 * x;
                const int k = in[3];
                out[0] = uchar(k * in[0] / 255);
                out[1] = uchar(k * in[1] / 255);
                out[2] = uchar(k * in[2] / 255);
            }
        }
        if (rows->watcher)
            rows->watcher->rowsWritten(y + 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

// The transform from the inks of an Adobe CMYK picture (stored inverted: 255 is no ink) to sRGB that
// `iccProfile` says, when it is a CMYK profile lcms2 reads.
ProfileUse cmykTransformFor(const ColourEngine& engine, QByteArrayView iccProfile, Transform* transform)
{
    if (profileModelOf(iccProfile) != ProfileModel::cmyk)
        return ProfileUse::notForThis;
    const Profile source = engine.open(iccProfile);
    if (!source)
        return engine.passedBound() ? ProfileUse::failed : ProfileUse::notForThis;
    const Profile srgb = engine.srgb();
    *transform = engine.transform(source.get(), TYPE_CMYK_8_REV, srgb.get(), TYPE_RGB_8);
    return *transform ? ProfileUse::applied : ProfileUse::failed;
}

}  // namespace

}  // namespace jpegdecoding

Decoded decodeJpeg(QByteArrayView data, const Limits& limits, RowWatcher* watcher)
{
    using namespace jpegdecoding;
    if (data.size() < 4)
        return unexpected(Refusal::unreadable);
    const Segments segments = segmentsOf(data, maximumScans);
    if (segments.scans > maximumScans)
        return unexpected(Refusal::unreadable);

    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = fail;
    errors.base.emit_message = onMessage;
    errors.base.output_message = printNothing;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = limitScans;
    info.progress = &progress;
    struct Cleanup {
        jpeg_decompress_struct* info;
        ~Cleanup() { jpeg_destroy_decompress(info); }
    } cleanup{&info};

    Header header;
    if (!readHeader(&info, data, &header)) {
        // libjpeg reads no side past 65,500 pixels; a frame declaring more is refused for its size when that
        // size is past the limit.
        if (errors.base.msg_code == JERR_IMAGE_TOO_BIG && info.image_width > 0 && info.image_height > 0
            && qint64(info.image_width) > limits.maximumPixels / qint64(info.image_height))
            return unexpected(Refusal::tooManyPixels);
        return unexpected(Refusal::unreadable);
    }
    if (header.width < 1 || header.height < 1)
        return unexpected(Refusal::unreadable);
    if (qint64(header.width) > limits.maximumPixels / header.height)
        return unexpected(Refusal::tooManyPixels);
    const QImage::Format format = header.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    if (qint64(header.width) * header.height * (header.grey ? 1 : 3) > limits.maximumPixelBytes
        || info.num_components > 4)
        return unexpected(Refusal::unreadable);
    info.mem->max_memory_to_use = long(memoryFor(info));
    header.orientation = segments.orientation;
    header.iccProfile = segments.iccProfile.profile();

    QImage image(header.width, header.height, format);
    if (image.isNull())
        return unexpected(Refusal::unreadable);
    // A profile a QColorSpace holds goes with the pixels as they are decoded; any other (a grey one, a lookup
    // table) converts them once decoded. A CMYK picture's profile turns each row's inks into sRGB as it is
    // read; without one, or with a profile of another colour model, its inks are taken as plain ones.
    bool convertAfter = false;
    if (!header.cmyk && !header.iccProfile.isEmpty()) {
        const QColorSpace colorSpace = header.grey ? QColorSpace() : keptColorSpaceOf(header.iccProfile);
        if (colorSpace.isValid())
            image.setColorSpace(colorSpace);
        else
            convertAfter = true;
    }
    std::optional<ColourEngine> engine;  // outlives the transform it makes
    Transform cmykToSrgb;
    if (header.cmyk && !header.iccProfile.isEmpty()) {
        engine.emplace(ColourEngine::boundFor(header.iccProfile.size()));
        switch (cmykTransformFor(*engine, header.iccProfile, &cmykToSrgb)) {
        case ProfileUse::applied:
            image.setColorSpace(QColorSpace(QColorSpace::SRgb));
            break;
        case ProfileUse::notForThis:
            break;
        case ProfileUse::failed:
            return unexpected(Refusal::unreadable);
        }
    }
    std::vector<unsigned char> cmykRow(header.cmyk ? size_t(header.width) * 4 : 0);
    const Rows rows{image.bits(), image.bytesPerLine(), image.width(), image.height(),
                    header.orientation == 1 && !convertAfter ? watcher : nullptr};
    if (rows.watcher)
        rows.watcher->begin(image);
    if (!readPixels(&info, &rows, header.cmyk ? cmykRow.data() : nullptr, cmykToSrgb.get()))
        return unexpected(Refusal::unreadable);
    if (convertAfter && applyIccProfile(image, header.iccProfile) == ProfileUse::failed)
        return unexpected(Refusal::unreadable);
    return Picture{orientedUpright(image, header.orientation), 1};
}

}  // namespace corvalume::imagefiles
