#pragma once

#include "Models/CaptureBatch.h"
#include "Models/CaptureResult.h"
#include "Platform/PasteboardItem.h"
#include "Services/CaptureImportService.h"
#include "Support/ScreenshotImage.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace corvalume {

class Pasteboard;

// Turns captures into pasteboard items: one capture as a rich shot, a batch as one item with every usable
// screenshot and a fingerprint that lets assisted paste recognise it again. Stateless; every function is
// safe on any thread.
namespace CaptureClipboardService {

// The largest screenshot, in pixels, that may be placed on the pasteboard: the drop import's limit.
inline constexpr qint64 maximumImagePixels = CaptureImportService::maximumImagePixels;

// A screenshot that passed validation: a thumbnail at its display size.
struct DecodedPreview {
    QImage image;
    QSize size;       // display size, in points
    QSize pixelSize;  // the PNG's own size
};

// One capture as an item with, in this order: rich text with the screenshot, HTML with the screenshot
// inline, the PNG bytes unchanged, TIFF, and the context text. When the PNG bytes are missing or do not
// decode: HTML (text only) and the context text. Decodes the screenshot: keep it off the main thread.
PasteboardItem makeItem(const CaptureResult& capture);
// The same item from a screenshot already decoded (ScreenshotImage::prepare of the capture's PNG; absent:
// the text-only item). Decodes nothing.
PasteboardItem makeItem(const CaptureResult& capture, const std::optional<PreparedScreenshot>& screenshot);
// A batch as an item with, in this order: rich text with every valid screenshot (only when there is one),
// HTML, the PNG only when exactly one screenshot is valid, the batch context text and the fingerprint.
// Decodes nothing when the batch's screenshots were checked in advance.
PasteboardItem makeItem(const CaptureBatch& batch);

// The identifiers of captures whose PNG bytes fail validatedPreview(); captures without PNG bytes are
// never listed, a repeated capture is looked at once.
QSet<QUuid> unavailableImageIDs(const std::vector<CaptureResult>& captures);
// The PNG bytes of the batch's screenshots that are usable now, in batch order (decoding nothing when the
// batch's screenshots were checked in advance).
QList<QByteArray> validImagePNGs(const CaptureBatch& batch);

// SHA-256 over the batch's style, text, capture identifiers and screenshots: 64 lower-case hex digits.
// A batch that carries its fingerprint already is not hashed again.
QString batchIdentifier(const CaptureBatch& batch);
// True when the item's plain text is the batch's context text and its fingerprint is the batch's.
bool matchesBatchIdentity(const PasteboardItem& item, const CaptureBatch& batch);
// The same test on the first item of a pasteboard, reading only the two flavours it needs.
bool matchesBatchIdentity(const Pasteboard& pasteboard, const CaptureBatch& batch);

// Within 640 × 480, aspect kept, never enlarged; each side floored separately and at least 1.
QSize displaySize(QSizeF size);
// &, <, >, " and ' as entities (the ampersand first, so entities already present are escaped again).
QString escapeHTML(const QString& text);
// The PNG checked whole (signature, every chunk present up to its end, at most maximumImagePixels by the
// stated size, read before any pixel is decoded), then decoded as a thumbnail at display size.
std::optional<DecodedPreview> validatedPreview(const QByteArray& png);
}  // namespace CaptureClipboardService

}  // namespace corvalume
