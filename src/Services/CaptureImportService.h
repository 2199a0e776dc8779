#pragma once

#include "Models/CaptureResult.h"
#include "Services/CaptureImportError.h"
#include "Services/CaptureImportPayload.h"
#include "Services/ImportImageDecoder.h"
#include "Support/LifetimeGuard.h"
#include "Support/Result.h"

#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>

class QMimeData;

namespace corvalume {

class HeifDecoding;
class LocalFileSystem;
class Scheduler;
class TextRecognizing;

// Turns a drop of an image or plain text into a capture, in two steps: snapshot() copies what the drop
// carries while it is being accepted, then importCapture() decodes the image and recognises its text in
// the background and reports the capture.
//
// A drop is a QMimeData (XDND). It is read as a list of items: the first carries the image types, the
// plain text and the first URI of "text/uri-list"; each further URI is an item of its own. Only file
// URLs without a host (or with "localhost") are read, and only when they name an image file.
class CaptureImportService {
public:
    using ImportDone = std::function<void(Result<CaptureResult, CaptureImportError>)>;

    // Shared by the bytes of the dropped text and of the dropped image.
    static constexpr qint64 maximumInputBytes = 33'554'432;
    // Largest accepted width x height of an image, here and for pasteboard images.
    static constexpr qint64 maximumImagePixels = 40'000'000;

    // The MIME types the drop target accepts: the image types, "text/uri-list", "text/plain".
    static const QStringList& readableTypes();

    // Whether any item of the drop is an image or plain text. Reads the URI list, never image or text
    // data, and applies no size rule: snapshot() may still refuse the drop. Main thread.
    static bool canImport(const QMimeData& drop);

    // Chooses one item (the first image, else the first plain text) and copies its bytes, reading a
    // dropped file within the byte budget. Main thread, synchronous: a dropped file's file system gets at
    // most droppedFile::openingBound to open it.
    static Result<CaptureImportPayload, CaptureImportError> snapshot(
        const QMimeData& drop, const std::shared_ptr<const LocalFileSystem>& files);
    // The same, reading dropped files where the service does.
    Result<CaptureImportPayload, CaptureImportError> snapshot(const QMimeData& drop) const
    {
        return snapshot(drop, m_files);
    }

    // The pixel rule: both sides at least 1 and width x height at most maximumImagePixels, tested
    // without forming the product.
    static Result<void, CaptureImportError> validatePixelDimensions(qint64 width, qint64 height);

    // `scheduler`, `recognizer` and `heif` must outlive the service; `files` is where dropped files are read.
    CaptureImportService(Scheduler& scheduler, TextRecognizing& recognizer, const HeifDecoding& heif,
                         std::shared_ptr<const LocalFileSystem> files);
    // Drops the decodings not yet started and waits for one in progress (each decoding is bounded in work
    // and memory); imports not reported by then are never reported.
    ~CaptureImportService();
    CaptureImportService(const CaptureImportService&) = delete;
    CaptureImportService& operator=(const CaptureImportService&) = delete;

    // Builds the capture of `payload`: the image is decoded and re-encoded as PNG on a background thread,
    // and its text is recognised when the drop brought no text. `done` runs exactly once, on the main
    // thread, never inside this call, with the capture or the reason it failed. Main thread.
    void importCapture(CaptureImportPayload payload, ImportDone done);

private:
    using Decoded = Result<ImportImageDecoder::DecodedImage, CaptureImportError>;
    void finishImport(CaptureResult capture, const Decoded& decoded, bool recognise, const ImportDone& done);

    Scheduler& m_scheduler;
    TextRecognizing& m_recognizer;
    const HeifDecoding& m_heif;
    const std::shared_ptr<const LocalFileSystem> m_files;
    LifetimeGuard m_lifetime;  // every report checks it
    QThreadPool m_pool;  // last: destroyed first, waiting for its work
};

}  // namespace corvalume
