#include "Platform/Linux/JsonFileUserDefaults.h"

#include "Support/AtomicFile.h"
#include "Support/Logging.h"
#include "Support/StrictJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

const QString dataKey = u"$data"_s;

// Settings files are a few hundred bytes; anything far larger is not ours to parse.
constexpr qint64 maximumFileSize = 1 << 20;

QJsonValue toJson(const UserDefaults::Value& value)
{
    return std::visit(
        [](const auto& v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QByteArray>)
                return QJsonObject{{dataKey, QString::fromLatin1(v.toBase64())}};
            else
                return QJsonValue(v);
        },
        value);
}

std::optional<UserDefaults::Value> fromJson(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Bool:
        return UserDefaults::Value(json.toBool());
    case QJsonValue::Double:
        return UserDefaults::Value(json.toDouble());
    case QJsonValue::String:
        return UserDefaults::Value(json.toString());
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        const QJsonValue data = object.value(dataKey);
        if (object.size() != 1 || !data.isString())
            return std::nullopt;
        auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return UserDefaults::Value(*decoded);
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

JsonFileUserDefaults::JsonFileUserDefaults(QString filePath) : m_filePath(std::move(filePath))
{
    load();
}

QString JsonFileUserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/preferences.json"_s;
}

std::optional<UserDefaults::Value> JsonFileUserDefaults::value(const QString& key) const
{
    const auto it = m_document.constFind(key);
    return it == m_document.constEnd() ? std::nullopt : fromJson(*it);
}

void JsonFileUserDefaults::setValue(const QString& key, const Value& value)
{
    m_document.insert(key, toJson(value));
    save();
}

void JsonFileUserDefaults::remove(const QString& key)
{
    m_document.remove(key);
    save();
}

void JsonFileUserDefaults::load()
{
    // Opened without blocking, so that a pipe in place of the file cannot hold up the start, and read only
    // when it is a regular file.
    const QByteArray path = QFile::encodeName(m_filePath);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT)
            qCWarning(lcStore) << "settings file unreadable, using defaults:" << m_filePath << std::strerror(errno);
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maximumFileSize) {
        qCWarning(lcStore) << "settings file is not a regular file of a readable size, using defaults:" << m_filePath;
        ::close(fd);
        return;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        qCWarning(lcStore) << "settings file unreadable, using defaults:" << m_filePath << file.errorString();
        ::close(fd);
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = parseStrictJson(file.read(maximumFileSize), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcStore) << "settings file is not a JSON object, using defaults:" << m_filePath
                           << error.errorString() << "at" << error.offset;
        return;
    }
    m_document = document.object();
}

void JsonFileUserDefaults::save() const
{
    // Writing a setting has no failure path for its caller: the value stays in memory for this run.
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(lcStore) << "cannot create the settings folder" << info.absolutePath();
        return;
    }
    if (auto written = writeFileAtomically(m_filePath, QJsonDocument(m_document).toJson(QJsonDocument::Indented));
        !written)
        qCWarning(lcStore) << "cannot write the settings file" << m_filePath << written.error();
}

}  // namespace corvalume
