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
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

const QString dataKey = u"$data"_s;

// Settings files are a few hundred bytes; anything far larger is not ours to parse.
constexpr qint64 maximumFileSize = 1 << 20;
// Names tried for a file moved aside before giving up: preferences.unreadable.json, then -2, -3, ...
constexpr int maximumAsideNames = 1000;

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

// Renames `from` to `to` unless something already is at `to`; on failure `*error` says why (EEXIST: taken).
bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to, int* error)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        *error = errno;
        return false;
    }
    // A file system without that kind of rename: a second name first, which is refused when taken.
    if (::link(from.constData(), to.constData()) != 0) {
        *error = errno;
        return false;
    }
    ::unlink(from.constData());
    return true;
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
    const QJsonValue json = toJson(value);
    if (const auto it = m_document.constFind(key); !m_unsaved && it != m_document.constEnd() && *it == json)
        return;
    m_document.insert(key, json);
    save();
}

void JsonFileUserDefaults::remove(const QString& key)
{
    if (!m_unsaved && !m_document.contains(key))
        return;
    m_document.remove(key);
    save();
}

std::vector<UserDefaultsProblem> JsonFileUserDefaults::takeProblems()
{
    return std::exchange(m_problems, {});
}

QString JsonFileUserDefaults::folder() const
{
    return QFileInfo(m_filePath).absolutePath();
}

QString JsonFileUserDefaults::fileName() const
{
    return QFileInfo(m_filePath).fileName();
}

void JsonFileUserDefaults::load()
{
    // Opened without blocking, so that a pipe in place of the file cannot hold up the start, and read only
    // when it is a regular file.
    const QByteArray path = QFile::encodeName(m_filePath);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const auto unreadable = [this](int error) {
        m_refusal = error == EACCES || error == EPERM
            ? u"You don't have permission to read %1."_s.arg(fileName())
            : u"%1 cannot be read. %2"_s.arg(fileName(), fileErrorSentence(error));
        qCWarning(lcStore) << "settings file unreadable, using defaults and leaving it alone:" << m_filePath
                           << *m_refusal;
    };
    if (fd < 0) {
        // No file yet, or no folder where its folder belongs: nothing was stored.
        if (errno != ENOENT && errno != ENOTDIR)
            unreadable(errno);
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        unreadable(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        m_refusal = S_ISDIR(status.st_mode) ? u"%1 is a folder, not a file."_s.arg(fileName())
                                            : u"%1 is not a regular file."_s.arg(fileName());
        qCWarning(lcStore) << "settings file is not a regular file, using defaults and leaving it alone:"
                           << m_filePath;
        return;
    }
    if (status.st_size > maximumFileSize) {
        ::close(fd);
        moveAside(u"larger than 1 MiB"_s);
        return;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        unreadable(EIO);
        return;
    }
    errno = 0;
    const QByteArray bytes = file.read(maximumFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        unreadable(errno ? errno : EIO);
        return;
    }
    file.close();
    if (bytes.size() > maximumFileSize) {
        moveAside(u"larger than 1 MiB"_s);
        return;
    }
    // An empty file holds nothing to keep: the first change replaces it.
    if (bytes.trimmed().isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = parseStrictJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        moveAside(u"not JSON: %1 at %2"_s.arg(error.errorString()).arg(error.offset));
        return;
    }
    if (!document.isObject()) {
        moveAside(u"not a JSON object"_s);
        return;
    }
    m_document = document.object();
}

void JsonFileUserDefaults::moveAside(const QString& why)
{
    // Beside the file, under a name nothing else writes, and never over an earlier one.
    const QFileInfo info(m_filePath);
    const QString stem = info.completeBaseName() + u".unreadable"_s;
    const QString suffix = info.suffix().isEmpty() ? QString() : u"."_s + info.suffix();
    const QByteArray from = QFile::encodeName(m_filePath);
    int error = 0;
    for (int n = 1; n <= maximumAsideNames; ++n) {
        const QString target
            = QDir(folder()).filePath(stem + (n > 1 ? u"-"_s + QString::number(n) : QString()) + suffix);
        if (renameWithoutReplacing(from, QFile::encodeName(target), &error)) {
            qCWarning(lcStore) << "settings file" << m_filePath << "is" << why << "- moved it to" << target
                               << "and started with the defaults";
            m_problems.push_back({.kind = UserDefaultsProblem::Kind::movedAside, .path = target});
            return;
        }
        if (error != EEXIST)
            break;
    }
    m_refusal = u"%1 could not be read or moved aside. %2"_s.arg(fileName(), fileErrorSentence(error));
    qCWarning(lcStore) << "settings file" << m_filePath << "is" << why
                       << "and cannot be moved aside, using defaults and leaving it alone:" << *m_refusal;
}

void JsonFileUserDefaults::save()
{
    if (m_refusal) {
        // Refused for as long as what was not read stays there.
        struct stat status {};
        if (::lstat(QFile::encodeName(m_filePath).constData(), &status) == 0 || errno != ENOENT) {
            saveFailed(*m_refusal);
            return;
        }
        m_refusal.reset();
    }
    errno = 0;
    if (!QDir().mkpath(folder())) {
        // A file where a folder of the path belongs makes that folder "exist".
        saveFailed(fileErrorSentence(errno == EEXIST ? ENOTDIR : errno));
        return;
    }
    if (auto written = writeFileAtomically(m_filePath, QJsonDocument(m_document).toJson(QJsonDocument::Indented));
        !written) {
        saveFailed(written.error());
        return;
    }
    m_unsaved = false;
}

void JsonFileUserDefaults::saveFailed(const QString& reason)
{
    // The values stay in memory for this run, and the next change writes them all.
    m_unsaved = true;
    qCWarning(lcStore) << "cannot write the settings file" << m_filePath << reason;
    m_problems.push_back({.kind = UserDefaultsProblem::Kind::notSaved, .path = folder(), .reason = reason});
}

}  // namespace corvalume
