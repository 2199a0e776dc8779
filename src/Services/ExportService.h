#pragma once

#include "Models/CaptureResult.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace corvalume {

class LocalFileSystem;

// Writes one capture to disk as a new folder inside a folder the user chose: the screenshot, the context
// text, the accessibility text, the tree as text and as JSON, recognised or imported text when there is
// any, and a small metadata document. The only place captures reach the disk, always through the
// LocalFileSystem given. Stateless; runs on the caller's thread.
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

    // Creates "Corvalume-<UTC date>-<8 hex digits of suffix>" directly inside `directory` (never its
    // missing parents, never over an existing folder) and writes each file into it completely or not at
    // all. Gives the new folder, or the first failure as one sentence; a failure after the folder was
    // created removes it again.
    static Result<QUrl> exportCapture(const CaptureResult& capture, const QUrl& directory, const LocalFileSystem& files,
                                      const QUuid& suffix = QUuid::createUuid());

    // "Corvalume-2025-03-04T05-06-07Z-1A2B3C4D": the date in UTC with whole seconds, then the first eight
    // hexadecimal digits of `suffix` in upper case.
    static QString folderName(const QDateTime& date, const QUuid& suffix);

    // The export's JSON form: indented, one member per line, keys sorted, slashes as they are, no line
    // break at the end.
    static QByteArray encodeJson(const QJsonObject& object);
    static QByteArray encodeJson(const QJsonArray& array);
};

}  // namespace corvalume
