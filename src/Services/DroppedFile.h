#pragma once

#include "Services/CaptureImportError.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The files a drop names: which URLs count as local image files, and reading one within a byte budget.
namespace corvalume::droppedFile {

// A file URL on this computer (no host, or "localhost") whose name ends in an image extension. The file
// itself is not examined.
bool isSupportedUrl(const QUrl& url);

// The last component of the URL's path, as the user knows the file.
QString fileName(const QUrl& url);

// Reads the whole file that `url` names, refusing anything that is not a readable regular file on a
// local file system (a FIFO, a device, a directory, a network or user-space mount) and anything larger than
// `byteBudget`. Never blocks on a special file and never reads more than `byteBudget` + 1 bytes.
Result<QByteArray, CaptureImportError> read(const QUrl& url, qint64 byteBudget);

}  // namespace corvalume::droppedFile
