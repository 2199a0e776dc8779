#pragma once

#include "Models/CaptureResult.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace corvalume {

// Writes one capture to disk as a new folder inside a folder the user chose: the screenshot, the context
// text, the accessibility text, the tree as text and as JSON, recognised or imported text when there is
// any, and a small metadata document. The only place captures reach the disk. Stateless; runs on the
// caller's thread.
class ExportService {
public:
    ExportService() = delete;

    // The metadata document. Its keys are the field names and come out sorted; `windowID` is left out
    // when the capture has no window number.
    struct Metadata {
        qint64 schemaVersion = 1;
        QDateTime capturedAt;
        QString appName;
        QString bundleIdentifier;
        QString windowTitle;
        std::optional<quint32> windowID;
        bool screenshotAvailable = false;
        qint64 accessibilityElementCount = 0;
        QStringList warnings;

        static Metadata of(const CaptureResult& capture);
        QJsonObject toJson() const;
    };

    // Writes one file completely or not at all; fails with one sentence.
    using FileWriter = std::function<Result<void>(const QString& path, const QByteArray& bytes)>;

    // Creates "Corvalume-<UTC date>-<8 hex digits>" directly inside `directory` (never its missing parents,
    // never over an existing folder) and writes the files into it. Gives the new folder, or the first
    // failure as one sentence; a failure after the folder was created removes it again.
    static Result<QUrl> exportCapture(const CaptureResult& capture, const QUrl& directory);
    // The same with the file writer and the folder's random suffix chosen by the caller.
    static Result<QUrl> exportCapture(const CaptureResult& capture, const QUrl& directory,
                                      const FileWriter& writeFile, const QUuid& suffix);

    // "Corvalume-2025-03-04T05-06-07Z-1A2B3C4D": the date in UTC with whole seconds, then the first eight
    // hexadecimal digits of `suffix` in upper case.
    static QString folderName(const QDateTime& date, const QUuid& suffix);

    // The export's JSON form: indented, one member per line, keys sorted, slashes as they are, no line
    // break at the end.
    static QByteArray encodeJson(const QJsonObject& object);
    static QByteArray encodeJson(const QJsonArray& array);

    // Writes through a temporary file in the same folder that replaces `path` only once complete.
    static Result<void> writeAtomically(const QString& path, const QByteArray& bytes);
};

}  // namespace corvalume
