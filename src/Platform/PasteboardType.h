#pragma once

#include <QString>

// The flavours a pasteboard item carries, named by the MIME types the X11 clipboard offers them under.
// Items list their flavours richest first, in the order the copy operations write them.
namespace corvalume::PasteboardType {

// Rich text: RTF with the screenshots embedded as PNG pictures, then the text.
inline const QString rtf = QStringLiteral("text/rtf");
// An HTML document (UTF-8) with the screenshots inline.
inline const QString html = QStringLiteral("text/html");
// PNG bytes exactly as captured, never re-encoded.
inline const QString png = QStringLiteral("image/png");
inline const QString tiff = QStringLiteral("image/tiff");
// Plain text, UTF-8.
inline const QString plainText = QStringLiteral("text/plain");
// The fingerprint that identifies a batch item (64 lower-case hexadecimal digits).
inline const QString batchIdentity = QStringLiteral("application/x-corvalume-batch-identity");
// A capture's identifier, carried from the floating card to the shelf.
inline const QString captureID = QStringLiteral("application/x-corvalume-capture-id");

}  // namespace corvalume::PasteboardType
