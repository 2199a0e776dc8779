#include "Support/ImageCodecs/ColourProfiles.h"

#include <QtEndian>

#include <lcms2_plugin.h>

#include <cstdlib>
#include <cstring>

namespace corvalume::imagefiles {

namespace colourprofiles {

namespace {

constexpr qsizetype headerBytes = 128;

// A 32-bit field of the profile's header, or 0 past its end.
quint32 field(QByteArrayView profile, qsizetype at)
{
    return at + 4 <= profile.size() ? qFromBigEndian<quint32>(profile.data() + at) : 0;
}

constexpr quint32 signature(const char (&text)[5])
{
    return quint32(quint8(text[0])) << 24 | quint32(quint8(text[1])) << 16 | quint32(quint8(text[2])) << 8
        | quint32(quint8(text[3]));
}

}  // namespace

}  // namespace colourprofiles

ProfileModel profileModelOf(QByteArrayView iccProfile)
{
    using namespace colourprofiles;
    if (iccProfile.size() < headerBytes)
        return ProfileModel::other;
    switch (field(iccProfile, 16)) {
    case signature("GRAY"):
        return ProfileModel::grey;
    case signature("RGB "):
        return ProfileModel::rgb;
    case signature("CMYK"):
        return ProfileModel::cmyk;
    default:
        return ProfileModel::other;
    }
}

bool keepsInPng(QByteArrayView iccProfile)
{
    using namespace colourprofiles;
    const qsizetype size = iccProfile.size();
    if (size < headerBytes + 4 || field(iccProfile, 0) != quint32(size) || field(iccProfile, 36) != signature("acsp"))
        return false;
    if (field(iccProfile, 64) > 3)  // perceptual, relative, saturation, absolute
        return false;
    const quint32 deviceClass = field(iccProfile, 12);
    if (deviceClass == signature("abst") || deviceClass == signature("link"))
        return false;
    const quint32 connection = field(iccProfile, 20);
    if (connection != signature("XYZ ") && connection != signature("Lab "))
        return false;
    const quint32 tags = field(iccProfile, 128);
    if (tags > quint32((size - headerBytes - 4) / 12))
        return false;
    for (quint32 i = 0; i < tags; ++i) {
        const qsizetype entry = headerBytes + 4 + qsizetype(i) * 12;
        const quint64 offset = field(iccProfile, entry + 4);
        const quint64 length = field(iccProfile, entry + 8);
        if (offset + length > quint64(size))
            return false;
    }
    return true;
}

QColorSpace keptColorSpaceOf(QByteArrayView iccProfile)
{
    if (profileModelOf(iccProfile) != ProfileModel::rgb || !keepsInPng(iccProfile))
        return {};
    return QColorSpace::fromIccProfile(iccProfile.toByteArray());
}

// The memory lcms2 holds for one engine. Each block carries its size in front of it, and whether it was
// counted: lcms2 allocates the context itself before the context knows this record.
struct ColourEngine::Memory {
    qint64 cap = 0;
    qint64 inUse = 0;
    qint64 peak = 0;
    bool refused = false;
};

namespace colourprofiles {

namespace {

struct BlockHeader {
    cmsUInt32Number size;
    bool counted;
};
constexpr size_t blockHeader = 16;
static_assert(sizeof(BlockHeader) <= blockHeader);

ColourEngine::Memory* memoryOf(cmsContext context)
{
    return context ? static_cast<ColourEngine::Memory*>(cmsGetContextUserData(context)) : nullptr;
}

void* allocate(cmsContext context, cmsUInt32Number size)
{
    ColourEngine::Memory* memory = memoryOf(context);
    if (memory && qint64(size) > memory->cap - memory->inUse) {
        memory->refused = true;
        return nullptr;  // lcms2 takes it as running out of memory: the profile or transform fails
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size_t(size) + blockHeader));
    if (!block)
        return nullptr;
    const BlockHeader header{size, memory != nullptr};
    std::memcpy(block, &header, sizeof header);
    if (memory) {
        memory->inUse += size;
        memory->peak = std::max(memory->peak, memory->inUse);
    }
    return block + blockHeader;
}

void release(cmsContext context, void* pointer)
{
    if (!pointer)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - blockHeader;
    BlockHeader header;
    std::memcpy(&header, block, sizeof header);
    if (ColourEngine::Memory* memory = memoryOf(context); memory && header.counted)
        memory->inUse -= header.size;
    std::free(block);
}

void* reallocate(cmsContext context, void* pointer, cmsUInt32Number size)
{
    if (!pointer)
        return allocate(context, size);
    BlockHeader header;
    std::memcpy(&header, static_cast<unsigned char*>(pointer) - blockHeader, sizeof header);
    void* moved = allocate(context, size);
    if (!moved)
        return nullptr;  // the old block stays, as realloc leaves it
    std::memcpy(moved, pointer, std::min(header.size, size));
    release(context, pointer);
    return moved;
}

}  // namespace

}  // namespace colourprofiles

qint64 ColourEngine::boundFor(qsizetype profileBytes)
{
    // A table of 8-bit samples becomes 16-bit ones or floats; an optimised transform is a grid of at most
    // a few megabytes, whatever the profile.
    return 16 * 1024 * 1024 + 8 * qint64(profileBytes);
}

ColourEngine::ColourEngine(qint64 maximumBytes) : m_memory(std::make_unique<Memory>())
{
    using namespace colourprofiles;
    m_memory->cap = maximumBytes;
    static cmsPluginMemHandler handler = [] {
        cmsPluginMemHandler h{};
        h.base.Magic = cmsPluginMagicNumber;
        h.base.ExpectedVersion = LCMS_VERSION;
        h.base.Type = cmsPluginMemHandlerSig;
        h.MallocPtr = allocate;
        h.FreePtr = release;
        h.ReallocPtr = reallocate;
        return h;
    }();
    m_context = cmsCreateContext(&handler, m_memory.get());
}

ColourEngine::~ColourEngine()
{
    if (m_context)
        cmsDeleteContext(m_context);
}

Profile ColourEngine::open(QByteArrayView iccProfile) const
{
    if (!m_context || iccProfile.isEmpty())
        return nullptr;
    return Profile(cmsOpenProfileFromMemTHR(m_context, iccProfile.data(), cmsUInt32Number(iccProfile.size())));
}

Profile ColourEngine::srgb() const
{
    return m_context ? Profile(cmsCreate_sRGBProfileTHR(m_context)) : nullptr;
}

Profile ColourEngine::srgbGrey() const
{
    if (!m_context)
        return nullptr;
    const double srgb[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(m_context, 4, srgb);
    if (!curve)
        return nullptr;
    Profile grey(cmsCreateGrayProfileTHR(m_context, cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return grey;
}

Transform ColourEngine::transform(void* from, cmsUInt32Number fromType, void* to, cmsUInt32Number toType,
                                  cmsUInt32Number flags) const
{
    if (!m_context || !from || !to)
        return nullptr;
    return Transform(cmsCreateTransformTHR(m_context, from, fromType, to, toType, INTENT_RELATIVE_COLORIMETRIC,
                                           flags | cmsFLAGS_NOCACHE));
}

bool ColourEngine::passedBound() const
{
    return m_memory->refused;
}

qint64 ColourEngine::peakBytes() const
{
    return m_memory->peak;
}

namespace colourprofiles {

namespace {

// Converts grey pixels described by the grey profile `source` into sRGB's grey: Grayscale8 or 16, or with
// `withAlpha` RGBA of 8 or 16 bits a channel (premultiplied or not) whose red, green and blue are one grey,
// its alpha kept. False, leaving the pixels, when they are of none of these formats or lcms2 builds no
// transform.
bool convertGreyToSrgb(QImage& image, const ColourEngine& engine, void* source, bool withAlpha)
{
    bool deep = false;
    if (!withAlpha) {
        deep = image.format() == QImage::Format_Grayscale16;
        if (!deep && image.format() != QImage::Format_Grayscale8)
            return false;
    } else {
        if (image.format() == QImage::Format_RGBA8888_Premultiplied)
            image.convertTo(QImage::Format_RGBA8888);
        else if (image.format() == QImage::Format_RGBA64_Premultiplied)
            image.convertTo(QImage::Format_RGBA64);
        deep = image.format() == QImage::Format_RGBA64;
        if (!deep && image.format() != QImage::Format_RGBA8888)
            return false;
    }
    const Profile target = engine.srgbGrey();
    // With alpha, the grey is each pixel's red, and green, blue and alpha are extra channels passed by.
    const cmsUInt32Number type = !withAlpha
        ? (deep ? TYPE_GRAY_16 : TYPE_GRAY_8)
        : COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | EXTRA_SH(3) | BYTES_SH(deep ? 2 : 1);
    const Transform transform = engine.transform(source, type, target.get(), type, withAlpha ? cmsFLAGS_COPY_ALPHA : 0);
    if (!transform)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        cmsDoTransform(transform.get(), image.constScanLine(y), image.scanLine(y), cmsUInt32Number(image.width()));
        if (!withAlpha)
            continue;
        if (deep) {
            auto* pixel = reinterpret_cast<quint16*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x, pixel += 4)
                pixel[1] = pixel[2] = pixel[0];
        } else {
            uchar* pixel = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x, pixel += 4)
                pixel[1] = pixel[2] = pixel[0];
        }
    }
    image.setColorSpace(QColorSpace());
    return true;
}

}  // namespace

}  // namespace colourprofiles

ProfileUse applyIccProfile(QImage& image, QByteArrayView iccProfile, Pixels pixels)
{
    const ProfileModel model = profileModelOf(iccProfile);
    const bool grey = image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16
        || pixels == Pixels::greyWithAlpha;
    if (model != (grey ? ProfileModel::grey : ProfileModel::rgb))
        return ProfileUse::notForThis;  // no profile, or one of another model
    const ColourEngine engine(ColourEngine::boundFor(iccProfile.size()));
    const Profile source = engine.open(iccProfile);
    if (!source)  // not an ICC profile that can be read, as every reader leaves it out, or one past the bound
        return engine.passedBound() ? ProfileUse::failed : ProfileUse::notForThis;
    if (grey)
        return colourprofiles::convertGreyToSrgb(image, engine, source.get(), pixels == Pixels::greyWithAlpha)
            ? ProfileUse::applied
            : ProfileUse::failed;
    if (const QColorSpace colorSpace = keptColorSpaceOf(iccProfile); colorSpace.isValid()) {
        image.setColorSpace(colorSpace);
        return ProfileUse::applied;
    }

    // Pixels in a layout lcms2 reads and writes in place: 8-bit RGB, or four channels of 8 or 16 bits with
    // the alpha (or filler) copied through.
    switch (image.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
        break;
    case QImage::Format_RGBA8888_Premultiplied:
        image.convertTo(QImage::Format_RGBA8888);
        break;
    default: {
        const QPixelFormat pixel = image.pixelFormat();
        const bool deep = pixel.channelCount() > 0 && pixel.bitsPerPixel() / pixel.channelCount() > 8;
        image.convertTo(deep ? (image.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                             : (image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888));
        break;
    }
    }
    if (image.isNull())
        return ProfileUse::failed;
    const bool deep = image.depth() == 64;
    const cmsUInt32Number type = image.format() == QImage::Format_RGB888 ? TYPE_RGB_8 : deep ? TYPE_RGBA_16 : TYPE_RGBA_8;
    const Profile srgb = engine.srgb();
    const Transform transform = engine.transform(source.get(), type, srgb.get(), type, cmsFLAGS_COPY_ALPHA);
    if (!transform)
        return ProfileUse::failed;
    for (int y = 0; y < image.height(); ++y)
        cmsDoTransform(transform.get(), image.constScanLine(y), image.scanLine(y), cmsUInt32Number(image.width()));
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return ProfileUse::applied;
}

}  // namespace corvalume::imagefiles
