#include "Support/AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvalume {

QString fileErrorSentence(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return u"The disk is full."_s;
    case EROFS:
        return u"The disk is read-only."_s;
    case EACCES:
    case EPERM:
        return u"You don't have permission to write there."_s;
    case ENOENT:
        return u"The folder does not exist."_s;
    case ENOTDIR:
        return u"A part of the path is not a folder."_s;
    case EIO:
        return u"The disk reported an input/output error."_s;
    case 0:
        return u"The file could not be written."_s;
    default: {
        QString text = QString::fromLocal8Bit(std::strerror(error));
        if (!text.endsWith(u'.'))
            text += u'.';
        return text;
    }
    }
}

Result<void> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    // QSaveFile would replace whatever a link points at: a device or a pipe must stay what it is.
    if (const QFileInfo existing(path); existing.exists() && !existing.isFile())
        return unexpected(u"It is not a regular file."_s);

    // Unbuffered, so that every write reaches the file at once and its failure is seen here with its
    // reason, instead of in a final flush whose error a commit may not report.
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return unexpected(fileErrorSentence(errno));
    qsizetype written = 0;
    while (written < bytes.size()) {
        errno = 0;
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            const int error = errno;
            file.cancelWriting();
            return unexpected(fileErrorSentence(error));
        }
        written += qsizetype(n);
    }
    // The commit ignores what syncing reports, and some file systems report a full disk only then.
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError || ::fsync(file.handle()) != 0) {
        const int error = errno;
        file.cancelWriting();
        return unexpected(fileErrorSentence(error));
    }
    errno = 0;
    if (!file.commit())
        return unexpected(fileErrorSentence(errno));
    return {};
}

}  // namespace corvalume
