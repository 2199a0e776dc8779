#pragma once

#include "Services/CaptureImportError.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace corvalume {
class LocalFileSystem;
}

// The files a drop names: which URLs count as local image files, and reading one within a byte budget.
namespace corvalume::droppedFile {

// How long a drop waits for a dropped file's file system to open it. The drop is read while it is being
// accepted, on the main thread, so a hung mount must not hold that thread for longer than this.
inline constexpr std::chrono::milliseconds openingBound{1000};

// A file URL on this computer (no host, or "localhost") whose name ends in an image extension. The file
// itself is not examined.
bool isSupportedUrl(const QUrl& url);

// The last component of the URL's path, as the user knows the file.
QString fileName(const QUrl& url);

// Reads the whole file that `url` names through `files`, refusing anything that is not a readable regular
// file on a local file system and anything larger than `byteBudget`. The file is opened on a thread of
// its own and waited for at most `bound`: a file system that does not answer by then makes the file
// unavailable (that thread is left to end whenever the file system answers). The file is then read here,
// never more than `byteBudget` + 1 bytes, in reads of at most 1 MiB.
Result<QByteArray, CaptureImportError> read(const QUrl& url, qint64 byteBudget,
                                            const std::shared_ptr<const LocalFileSystem>& files,
                                            std::chrono::milliseconds bound = openingBound);

}  // namespace corvalume::droppedFile
