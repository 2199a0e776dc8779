#pragma once

#include "Support/Result.h"

#include <QByteArray>
#include <QString>

namespace corvalume {

// Replaces the file at `path` with `bytes` through a temporary file in the same folder, renamed over it
// only once every byte has reached the disk. On any failure the old file stays exactly as it was and the
// reason comes back as one sentence ("The disk is full."). A path that names something other than a
// regular file (a device, a pipe, a folder, or a link to one) is never replaced. Any thread.
Result<void> writeFileAtomically(const QString& path, const QByteArray& bytes);

// One sentence for a file-system error number, such as "The disk is full." for ENOSPC.
QString fileErrorSentence(int error);

}  // namespace corvalume
