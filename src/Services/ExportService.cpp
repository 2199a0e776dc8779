/*
 * Creates one export folder for a capture and fills it file by file through LocalFileSystem,
 * turning each failure into one user-facing sentence. exportCapture names the folder with
 * folderName, creates it, then writes the files in a fixed order, stopping at the first failed
 * write and removing the folder. Metadata::of gathers the capture's summary fields and toJson
 * renders them. encodeJson gives both JSON files the same indented form without a final line
 * break.
 */
#include "Services/ExportService.h"

#include "Platform/LocalFileSystem.h"
#include "Support/Logging.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

QString sentence(QString text)
{
    // A full stop is added only when missing, so a detail that already ends in one does not end in
    // two.
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

QString creationError(const LocalFileSystem::FolderFailure& failure, const QString& directory, const QString& name)
{
    using FolderError = LocalFileSystem::FolderError;
    // Known folder errors get a fixed message naming the folder; other breaks out to the generic
    // message below, which carries the file system's own detail.
    switch (failure.error) {
    case FolderError::missing:
        return u"The folder "_s + quoted(directory) + u" does not exist."_s;
    case FolderError::notAFolder:
        return quoted(directory) + u" is not a folder."_s;
    case FolderError::notPermitted:
        return u"You don't have permission to create a folder in "_s + quoted(directory) + u'.';
    case FolderError::readOnly:
        return u"The folder "_s + quoted(directory) + u" is on a read-only disk."_s;
    case FolderError::exists:
        return u"A folder named "_s + quoted(name) + u" already exists in "_s + quoted(directory) + u'.';
    case FolderError::noSpace:
        return u"There isn't enough space on the disk to create a folder in "_s + quoted(directory) + u'.';
    case FolderError::other:
        break;
    }
    return sentence(u"Could not create a folder in "_s + quoted(directory) + u": "_s + failure.detail);
}

QByteArray withoutFinalLineBreak(QByteArray json)
{
    // Qt's indented output ends in a line break; only that one byte is taken off.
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
    // The key is left out rather than written as null when there is no window number; the value is
    // widened to qint64 for the JSON number.
    if (windowID)
        object.insert(u"windowID"_s, qint64(*windowID));
    return object;
}

QString ExportService::folderName(const QDateTime& date, const QUuid& suffix)
{
    // For example, a UUID starting 1a2b3c4d gives "1A2B3C4D".
    const QString hex = suffix.toString(QUuid::WithoutBraces).left(8).toUpper();
    // Colons become hyphens, so 2025-03-04T05:06:07Z becomes 2025-03-04T05-06-07Z, a name a folder
    // can take.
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

Result<QUrl> ExportService::exportCapture(const CaptureResult& capture, const QUrl& directory,
                                          const LocalFileSystem& files, const QUuid& suffix)
{
    // Only a file URL gives a local path; anything else is refused before the disk is touched.
    if (!directory.isLocalFile())
        return unexpected(u"The chosen location is not a folder on this computer."_s);
    const QString parent = directory.toLocalFile();
    const QString name = folderName(capture.date, suffix);
    auto created = files.createFolder(parent, name);
    // A failure returns before any write, with the error turned into a sentence by creationError.
    if (!created)
        return unexpected(creationError(created.error(), parent, name));
    LocalFileSystem::CreatedFolder& madeFolder = **created;

    const QDir folder(QDir(parent).filePath(name));
    // Logs the failure and prefixes the file system's message with the quoted file name, so the
    // sentence says which file failed.
    const auto write = [&](const QString& fileName, const QByteArray& bytes) -> Result<void> {
        if (Result<void> written = madeFolder.writeFile(fileName, bytes); !written) {
            qCWarning(lcExport) << "writing" << fileName << "failed:" << written.error();
            return unexpected(u"Could not write "_s + quoted(fileName) + u": "_s + written.error());
        }
        return {};
    };
    const auto writeAll = [&]() -> Result<void> {
        // The screenshot, OCR text and imported text are written only when present; the other
        // files always are.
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
        // One array element for each top-level node of axTree.
        QJsonArray tree;
        for (const AXNode& node : capture.axTree)
            tree.append(node.toJson());
        if (auto r = write(u"accessibility-tree.json"_s, encodeJson(tree)); !r)
            return r;
        // metadata.json comes last, so finding it means every earlier file was written.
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
