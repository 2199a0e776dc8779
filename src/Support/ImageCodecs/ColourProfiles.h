#pragma once

#include <QByteArrayView>
#include <QColorSpace>
#include <QImage>

#include <lcms2.h>

#include <memory>

namespace corvalume::imagefiles {

// The ICC profiles that come with dropped pictures, read and applied for the decoders of this folder. A
// profile is data from the file like any other: its header's fields are checked as numbers before anything
// takes them for what they name, and lcms2 reads it within a bound on its memory. Keep no state; any thread.

// The colour model a profile's header names (its data colour space field), read from its bytes.
enum class ProfileModel {
    grey,
    rgb,
    cmyk,
    other,  // another model, a value no model has, or not a profile at all (too short)
};
ProfileModel profileModelOf(QByteArrayView iccProfile);

// Whether the profile can go as it is into the PNG kept: its header holds what a PNG's iCCP chunk needs
// (its own length, the profile signature, a defined rendering intent, a device class that describes a
// device, an XYZ or L*a*b* connection space, a tag table within the profile). A profile that does not is
// applied to the pixels instead, so that the picture kept looks as the one decoded.
bool keepsInPng(QByteArrayView iccProfile);

// The colour space that carries `iccProfile` along with the pixels: valid when a QColorSpace holds the
// profile and the PNG kept can carry it (keepsInPng). Grey profiles are never held this way.
QColorSpace keptColorSpaceOf(QByteArrayView iccProfile);

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// lcms2 for one picture's profile, its memory counted and refused past a bound: whatever the tables of a
// profile declare (a lookup table's grid, a curve's entries), lcms2 takes at most `maximumBytes` for them
// and the transform it builds, and fails past that as when memory runs out.
class ColourEngine {
public:
    // The most a profile of `profileBytes` bytes may make lcms2 hold: its tables widened to lcms2's own
    // samples, and the grid a transform is optimised into.
    static qint64 boundFor(qsizetype profileBytes);

    explicit ColourEngine(qint64 maximumBytes);
    ~ColourEngine();
    ColourEngine(const ColourEngine&) = delete;
    ColourEngine& operator=(const ColourEngine&) = delete;

    // Null when lcms2 does not read it, or its memory would pass the bound.
    Profile open(QByteArrayView iccProfile) const;
    Profile srgb() const;
    // sRGB's tone curve over a D50 grey, as an sRGB profile's grey axis reads.
    Profile srgbGrey() const;
    // Colorimetric (relative), as every profile here is applied; no cache between calls.
    Transform transform(void* from, cmsUInt32Number fromType, void* to, cmsUInt32Number toType,
                        cmsUInt32Number flags = 0) const;

    // Whether lcms2 asked for memory past the bound: a profile that failed for it is refused with its picture,
    // not left out as one lcms2 cannot read.
    bool passedBound() const;
    // The most memory lcms2 held at once in this engine. For the tests.
    qint64 peakBytes() const;

    struct Memory;  // what lcms2's allocator counts

private:
    std::unique_ptr<Memory> m_memory;
    cmsContext m_context = nullptr;
};

// What became of the ICC profile a picture carries.
enum class ProfileUse {
    applied,     // the picture has the profile's colours: as its colour space, or converted to sRGB
    notForThis,  // no ICC profile, or one of another colour model (a CMYK profile on RGB pixels): left out,
                 // as every reader leaves it out
    failed,      // a profile for these pixels that could not be applied: the picture must be refused
};
// How the pixels given to applyIccProfile are to be read.
enum class Pixels {
    asTheirFormat,  // grey formats grey, the others colour
    greyWithAlpha,  // RGBA pixels whose red, green and blue are one grey
};
// Gives the picture the colours its ICC profile says, whatever the kind of profile: a matrix profile becomes
// its colour space, kept with the pixels (keptColorSpaceOf); any other (a lookup table, a grey one, one the
// PNG kept could not carry) converts the pixels to sRGB with lcms2. Grey, RGB and RGBA pictures of 8 and
// 16 bits a channel (a premultiplied one is unpremultiplied first; floating-point samples go to 16 bits
// first); a grey profile converts grey pixels, or grey ones with alpha given as RGBA.
ProfileUse applyIccProfile(QImage& image, QByteArrayView iccProfile, Pixels pixels = Pixels::asTheirFormat);

}  // namespace corvalume::imagefiles
