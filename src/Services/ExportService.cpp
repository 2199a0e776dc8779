#include "Services/ExportService.h"

#include "Support/AtomicFile.h"
#include "Support/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

QString sentence(QString text)
{
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

QString creationError(int error, const QString& directory, const QString& name)
{
    switch (error) {
    case ENOENT:
        return u"The folder "_s + quoted(directory) + u" does not exist."_s;
    case ENOTDIR:
        return quoted(directory) + u" is not a folder."_s;
    case EACCES:
    case EPERM:
        return u"You don't have permission to create a folder in "_s + quoted(directory) + u'.';
    case EROFS:
        return u"The folder "_s + quoted(directory) + u" is on a read-only disk."_s;
    case EEXIST:
        return u"A folder named "_s + quoted(name) + u" already exists in "_s + quoted(directory) + u'.';
    case ENOSPC:
    case EDQUOT:
        return u"There isn't enough space on the disk to create a folder in "_s + quoted(directory) + u'.';
    default:
        return sentence(u"Could not create a folder in "_s + quoted(directory) + u": "_s
                        + QString::fromLocal8Bit(std::strerror(error)));
    }
}

// Creates exactly one folder: no missing parents, never an existing folder, default permissions.
Result<void> createFolder(const QString& directory, const QString& name)
{
    const QString path = QDir(directory).filePath(name);
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        return unexpected(creationError(errno, directory, name));
    return {};
}

// The folder an export created and the files it wrote there, removed again without following links:
// only those files, through the folder as it was opened at creation, then the folder itself if its name
// still names it.
struct CreatedFolder {
    explicit CreatedFolder(const QString& folderPath)
        : path(QFile::encodeName(folderPath)), fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
    }
    ~CreatedFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    CreatedFolder(const CreatedFolder&) = delete;
    CreatedFolder& operator=(const CreatedFolder&) = delete;

    bool remove() const
    {
        if (fd < 0)
            return false;
        bool removed = true;
        for (const QString& file : files) {
            if (::unlinkat(fd, QFile::encodeName(file).constData(), 0) != 0 && errno != ENOENT)
                removed = false;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) != 0 || ::lstat(path.constData(), &named) != 0 || opened.st_dev != named.st_dev
            || opened.st_ino != named.st_ino)
            return false;
        return removed && ::rmdir(path.constData()) == 0;  // never follows a link, never removes contents
    }

    QByteArray path;
    int fd;
    QStringList files;
};

QByteArray withoutFinalLineBreak(QByteArray json)
{
    if (json.endsWith('\n'))
        json.chop(1);
    return json;
}

}  // namespace

ExportService::Metadata ExportService::Metadata::of(const CaptureResult& capture)
{
    return Metadata{
        .schemaVersion = 1,
        .capturedAt = capture.date,
        .appName = capture.appName,
        .bundleIdentifier = capture.bundleIdentifier,
        .windowTitle = capture.windowTitle,
        .windowID = capture.windowID,
        .screenshotAvailable = capture.pngData.has_value(),
        .accessibilityElementCount = capture.elementCount(),
        .warnings = capture.warnings,
    };
}

QJsonObject ExportService::Metadata::toJson() const
{
    QJsonObject object{
        {u"schemaVersion"_s, schemaVersion},
        {u"capturedAt"_s, CaptureResult::isoDate(capturedAt)},
        {u"appName"_s, appName},
        {u"bundleIdentifier"_s, bundleIdentifier},
        {u"windowTitle"_s, windowTitle},
        {u"screenshotAvailable"_s, screenshotAvailable},
        {u"accessibilityElementCount"_s, accessibilityElementCount},
        {u"warnings"_s, QJsonArray::fromStringList(warnings)},
    };
    if (windowID)
        object.insert(u"windowID"_s, qint64(*windowID));
    return object;
}

QString ExportService::folderName(const QDateTime& date, const QUuid& suffix)
{
    const QString hex = suffix.toString(QUuid::WithoutBraces).left(8).toUpper();
    return u"Corvalume-"_s + CaptureResult::isoDate(date).replace(u':', u'-') + u'-' + hex;
}

QByteArray ExportService::encodeJson(const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted, and Qt's writer leaves "/" unescaped.
    return withoutFinalLineBreak(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QByteArray ExportService::encodeJson(const QJsonArray& array)
{
    return withoutFinalLineBreak(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

Result<void> ExportService::writeAtomically(const QString& path, const QByteArray& bytes)
{
    if (auto written = writeFileAtomically(path, bytes); !written) {
        const QString name = QFileInfo(path).fileName();
        qCWarning(lcExport) << "writing" << name << "failed:" << written.error();
        return unexpected(u"Could not write "_s + quoted(name) + u": "_s + written.error());
    }
    return {};
}

Result<QUrl> ExportService::exportCapture(const CaptureResult& capture, const QUrl& directory)
{
    return exportCapture(capture, directory, &ExportService::writeAtomically, QUuid::createUuid());
}

Result<QUrl> ExportService::exportCapture(const CaptureResult& capture, const QUrl& directory,
                                          const FileWriter& writeFile, const QUuid& suffix)
{
    if (!directory.isLocalFile())
        return unexpected(u"The chosen location is not a folder on this computer."_s);
    const QString parent = directory.toLocalFile();
    const QString name = folderName(capture.date, suffix);
    if (auto created = createFolder(parent, name); !created)
        return unexpected(created.error());

    const QDir folder(QDir(parent).filePath(name));
    // Held from the start, so that clean-up removes the files of this folder even if its name has since
    // been moved or replaced by a link.
    CreatedFolder madeFolder(folder.path());
    const auto write = [&](const QString& fileName, const QByteArray& bytes) {
        Result<void> written = writeFile(folder.filePath(fileName), bytes);
        if (written)
            madeFolder.files << fileName;
        return written;
    };
    const auto writeAll = [&]() -> Result<void> {
        if (capture.pngData) {
            if (auto r = write(u"screenshot.png"_s, *capture.pngData); !r)
                return r;
        }
        if (auto r = write(u"context.md"_s, capture.contextText().toUtf8()); !r)
            return r;
        if (auto r = write(u"accessibility.txt"_s, capture.accessibilityText.toUtf8()); !r)
            return r;
        if (auto r = write(u"accessibility-tree.txt"_s, capture.treeText().toUtf8()); !r)
            return r;
        if (!capture.ocrText.isEmpty()) {
            if (auto r = write(u"ocr.txt"_s, capture.ocrText.toUtf8()); !r)
                return r;
        }
        if (!capture.importedText.isEmpty()) {
            if (auto r = write(u"imported-text.txt"_s, capture.importedText.toUtf8()); !r)
                return r;
        }
        QJsonArray tree;
        for (const AXNode& node : capture.axTree)
            tree.append(node.toJson());
        if (auto r = write(u"accessibility-tree.json"_s, encodeJson(tree)); !r)
            return r;
        return write(u"metadata.json"_s, encodeJson(Metadata::of(capture).toJson()));
    };

    if (auto written = writeAll(); !written) {
        // Leave nothing half-written behind. Should the removal itself fail, the first error still counts.
        if (!madeFolder.remove())
            qCWarning(lcExport) << "could not remove the unfinished export folder";
        return unexpected(written.error());
    }
    return QUrl::fromLocalFile(folder.path());
}

}  // namespace corvalume
