/*
 * Decodes HEIF images held in a byte array with libheif. It can read just the primary image's size
 * and the count of top-level images, or decode that primary image into a QImage. Both paths start
 * at openPrimary, which parses the container in place over the caller's bytes. openPrimary returns
 * the context and primary handle under unique_ptr deleters, so every early return frees them. Each
 * decoder instance brackets its use of libheif with heif_init and heif_deinit.
 */
#include "Platform/Linux/LibheifDecoder.h"

#include "Support/Logging.h"

#include <libheif/heif.h>

#include <memory>

namespace corvalume {

namespace {

// Each deleter maps one libheif object to its own free or release call, so unique_ptr can own it.
struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;
using ImagePtr = std::unique_ptr<heif_image, ImageDeleter>;
using OptionsPtr = std::unique_ptr<heif_decoding_options, OptionsDeleter>;

// The parsed container and its primary image. `data` must outlive it: libheif reads it in place.
struct Primary {
    ContextPtr context;
    HandlePtr handle;
};

// Returns nothing when the context cannot be allocated, when libheif rejects the container, or
// when the container yields no primary handle. The handle is wrapped only after it is known to be
// non-null.
std::optional<Primary> openPrimary(const QByteArray& data)
{
    ContextPtr context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    // Because libheif reads the bytes without copying and keeps pointing into `data`, the returned
    // Primary must not outlive the caller's QByteArray.
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), data.constData(),
                                                                   size_t(data.size()), nullptr);
    if (error.code != heif_error_Ok) {
        qCDebug(lcImport) << "HEIF container refused:" << error.code << error.subcode;
        return std::nullopt;
    }
    heif_image_handle* handle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &handle);
    if (error.code != heif_error_Ok || !handle)
        return std::nullopt;
    return Primary{std::move(context), HandlePtr(handle)};
}

void releaseImage(void* image)
{
    heif_image_release(static_cast<heif_image*>(image));
}

}  // namespace

// Pairs with heif_deinit in the destructor, so libheif stays initialised for as long as this
// decoder lives.
LibheifDecoder::LibheifDecoder()
{
    heif_init(nullptr);
}

LibheifDecoder::~LibheifDecoder()
{
    heif_deinit();
}

std::optional<HeifDecoding::Header> LibheifDecoder::readHeader(const QByteArray& data) const
{
    const std::optional<Primary> primary = openPrimary(data);
    if (!primary)
        return std::nullopt;
    // Only the container is parsed here and no pixels are decoded. Width and height come from the
    // primary handle; imageCount comes from the context.
    return Header{.width = heif_image_handle_get_width(primary->handle.get()),
                  .height = heif_image_handle_get_height(primary->handle.get()),
                  .imageCount = heif_context_get_number_of_top_level_images(primary->context.get())};
}

QImage LibheifDecoder::decodePrimaryImage(const QByteArray& data) const
{
    const std::optional<Primary> primary = openPrimary(data);
    if (!primary)
        return {};
    const bool alpha = heif_image_handle_has_alpha_channel(primary->handle.get());

    OptionsPtr options(heif_decoding_options_alloc());
    if (!options)
        return {};
    // HDR sources are brought down to 8 bits per channel so they fit the 8-bit RGB and RGBA QImage
    // formats chosen below.
    options->convert_hdr_to_8bit = 1;
    options->strict_decoding = 1;

    heif_image* decoded = nullptr;
    // The chroma follows whether the handle has alpha. Interleaved RGBA lines up with
    // Format_RGBA8888 and interleaved RGB with Format_RGB888, one byte per channel in both.
    const heif_error error = heif_decode_image(primary->handle.get(), &decoded, heif_colorspace_RGB,
                                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                               options.get());
    // The image is owned before the error check, so an image handed back together with an error is
    // still released.
    ImagePtr image(decoded);
    if (error.code != heif_error_Ok || !image) {
        qCDebug(lcImport) << "HEIF decoding failed:" << error.code << error.subcode;
        return {};
    }
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    uint8_t* pixels = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    // A missing plane, or a non-positive size or stride, gives an empty QImage, as every failure
    // in this method does.
    if (!pixels || width <= 0 || height <= 0 || stride <= 0)
        return {};

    // The QImage takes over libheif's buffer instead of copying it: it releases the image when done.
    QImage result(pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
                  releaseImage, image.get());
    if (result.isNull())
        return {};
    // Ownership passes to the QImage only once it is known to be non-null. Had it come back null,
    // `image` would still free the decoded buffer on return.
    image.release();
    return result;
}

}  // namespace corvalume
