#include "Services/DroppedFile.h"

#include "Platform/LocalFileSystem.h"
#include "Support/Logging.h"

#include <QSet>

#include <algorithm>
#include <future>
#include <new>
#include <system_error>
#include <thread>

using namespace Qt::StringLiterals;

namespace corvalume::droppedFile {

namespace {

constexpr qint64 chunkBytes = 1'048'576;

using OpenedFile = std::unique_ptr<LocalFileSystem::File>;

QString lastComponent(const QString& path)
{
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == u'/')
        --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

// The path a supported URL names, or empty when it cannot name a file safely.
QString localPath(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return {};
    return path;
}

// Opens `path` on a thread of its own and waits at most `bound` for it. The thread owns what it needs
// (the file system, the path, the outcome), so it may outlive this call and even the caller; a file it
// opens after the wait gave up is closed when the thread ends.
OpenedFile openWithin(const std::shared_ptr<const LocalFileSystem>& files, const QString& path,
                      std::chrono::milliseconds bound)
{
    try {
        auto opening = std::make_shared<std::packaged_task<OpenedFile()>>(
            [files, path] { return files->openLocalRegularFile(path); });
        std::future<OpenedFile> opened = opening->get_future();
        std::thread([opening] { (*opening)(); }).detach();
        if (opened.wait_for(bound) != std::future_status::ready) {
            qCDebug(lcImport) << "a dropped file's file system did not answer within" << bound.count() << "ms";
            return nullptr;
        }
        return opened.get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::system_error&) {  // no thread could be started
        return nullptr;
    }
}

}  // namespace

bool isSupportedUrl(const QUrl& url)
{
    static const QSet<QString> imageExtensions = {u"png"_s, u"jpg"_s, u"jpeg"_s, u"tif"_s, u"tiff"_s, u"heic"_s,
                                                  u"heif"_s};
    if (!url.isValid() || url.scheme().compare(u"file"_s, Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(u"localhost"_s, Qt::CaseInsensitive) != 0)
        return false;
    const QString name = fileName(url);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && imageExtensions.contains(name.mid(dot + 1).toLower());
}

QString fileName(const QUrl& url)
{
    return lastComponent(url.path(QUrl::FullyDecoded));
}

Result<QByteArray, CaptureImportError> read(const QUrl& url, qint64 byteBudget,
                                            const std::shared_ptr<const LocalFileSystem>& files,
                                            std::chrono::milliseconds bound)
{
    const auto unavailable = unexpected(CaptureImportError::unavailableLocalFile);
    if (!isSupportedUrl(url))
        return unavailable;
    const QString path = localPath(url);
    if (path.isEmpty() || !files)
        return unavailable;
    const OpenedFile file = openWithin(files, path, bound);
    if (!file)
        return unavailable;
    if (file->size() > byteBudget)
        return unexpected(CaptureImportError::inputTooLarge);

    // Read up to one byte past the budget, so a file that grew since it was opened is caught, never more.
    QByteArray buffer;
    try {
        buffer.reserve(qsizetype(std::min<qint64>(std::max<qint64>(file->size(), 0), byteBudget) + 1));
    } catch (const std::bad_alloc&) {
        return unavailable;
    }
    while (buffer.size() <= byteBudget) {
        const qint64 wanted = std::min<qint64>(chunkBytes, byteBudget + 1 - buffer.size());
        const qsizetype start = buffer.size();
        buffer.resize(start + qsizetype(wanted));
        const qint64 got = file->read(buffer.data() + start, wanted);
        if (got < 0 || got > wanted) {
            qCDebug(lcImport) << "reading a dropped file failed";
            return unavailable;
        }
        buffer.resize(start + qsizetype(got));
        if (got == 0)
            break;
    }
    if (buffer.size() > byteBudget)
        return unexpected(CaptureImportError::inputTooLarge);
    return buffer;
}

}  // namespace corvalume::droppedFile
