#include "Support/ImageCodecs/ImageFileDecoding.h"

#include <QColorSpace>
#include <QTransform>

#include <lcms2.h>

#include <memory>

namespace corvalume::imagefiles {

namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};

}  // namespace

bool convertGreyToSrgb(QImage& image, QByteArrayView iccProfile)
{
    const bool deep = image.format() == QImage::Format_Grayscale16;
    if ((!deep && image.format() != QImage::Format_Grayscale8) || iccProfile.isEmpty())
        return false;
    std::unique_ptr<void, ProfileCloser> source(cmsOpenProfileFromMem(iccProfile.data(), cmsUInt32Number(iccProfile.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigGrayData)
        return false;
    // sRGB's tone curve over a D50 grey, as an sRGB profile's grey axis reads.
    const double srgb[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    if (!curve)
        return false;
    std::unique_ptr<void, ProfileCloser> target(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    if (!target)
        return false;
    const cmsUInt32Number type = deep ? TYPE_GRAY_16 : TYPE_GRAY_8;
    std::unique_ptr<void, TransformDeleter> transform(cmsCreateTransform(
        source.get(), type, target.get(), type, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    if (!transform)
        return false;
    for (int y = 0; y < image.height(); ++y)
        cmsDoTransform(transform.get(), image.constScanLine(y), image.scanLine(y), cmsUInt32Number(image.width()));
    image.setColorSpace(QColorSpace());
    return true;
}

ProfileUse applyIccProfile(QImage& image, QByteArrayView iccProfile)
{
    if (iccProfile.isEmpty())
        return ProfileUse::notForThis;
    std::unique_ptr<void, ProfileCloser> source(cmsOpenProfileFromMem(iccProfile.data(), cmsUInt32Number(iccProfile.size())));
    if (!source)
        return ProfileUse::notForThis;  // not an ICC profile at all
    const bool grey = image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16;
    const cmsColorSpaceSignature model = cmsGetColorSpace(source.get());
    if (grey)
        return model != cmsSigGrayData ? ProfileUse::notForThis
            : convertGreyToSrgb(image, iccProfile) ? ProfileUse::applied
                                                   : ProfileUse::failed;
    if (model != cmsSigRgbData)
        return ProfileUse::notForThis;
    const QColorSpace colorSpace = QColorSpace::fromIccProfile(iccProfile.toByteArray());
    if (colorSpace.isValid()) {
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
    std::unique_ptr<void, ProfileCloser> srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return ProfileUse::failed;
    std::unique_ptr<void, TransformDeleter> transform(cmsCreateTransform(
        source.get(), type, srgb.get(), type, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA));
    if (!transform)
        return ProfileUse::failed;
    for (int y = 0; y < image.height(); ++y)
        cmsDoTransform(transform.get(), image.constScanLine(y), image.scanLine(y), cmsUInt32Number(image.width()));
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return ProfileUse::applied;
}

QImage::Format eightBitFormatOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale16:
        return QImage::Format_Grayscale8;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBX32FPx4:
        return QImage::Format_RGB888;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return QImage::Format_RGBA8888;
    default:
        return format;
    }
}

QImage orientedUpright(const QImage& stored, int orientation)
{
    // Orientation n says where the stored first row and column belong: 2 and 4 mirror, 3 turns half
    // way, 6 and 8 turn a quarter clockwise and anticlockwise, 5 and 7 mirror and then turn.
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5:
        return stored.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6:
        return stored.transformed(QTransform().rotate(90));
    case 7:
        return stored.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
        return stored.transformed(QTransform().rotate(270));
    default:
        return stored;
    }
}

}  // namespace corvalume::imagefiles
