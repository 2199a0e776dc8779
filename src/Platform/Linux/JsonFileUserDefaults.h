#pragma once

#include "Platform/UserDefaults.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace corvalume {

// The user's settings as one JSON object in a file, rewritten atomically when a value changes. Booleans,
// numbers and texts are JSON values of their own type; bytes are an object {"$data": "<base64>"}, so every
// value reads back with the type it was written with. Entries of any other shape are kept as they are and
// read as missing.
//
// What the user set is never lost: a file that cannot be parsed (and is not empty), is too large or holds
// no JSON object is moved aside at once (preferences.unreadable.json beside it, never over another file) and the settings
// start empty; a file that cannot be read, or something other than a file in its place (a folder, a pipe,
// a device, a link to one), is left alone and never replaced while it stays there. A write that fails
// keeps the old file whole and every value in memory for this run; the next change writes them all
// again. Both are reported through takeProblems(). Assigning a value the file already holds writes
// nothing. Main thread only.
class JsonFileUserDefaults final : public UserDefaults {
public:
    explicit JsonFileUserDefaults(QString filePath);

    // preferences.json in the application's configuration folder (XDG_CONFIG_HOME/<application>).
    static QString standardFilePath();

    const QString& filePath() const { return m_filePath; }

    // ^UserDefaults
    std::optional<Value> value(const QString& key) const override;
    void setValue(const QString& key, const Value& value) override;
    void remove(const QString& key) override;
    std::vector<UserDefaultsProblem> takeProblems() override;

private:
    void load();
    // Moves an unusable file out of the way; `why` is for the log.
    void moveAside(const QString& why);
    QString folder() const;
    QString fileName() const;
    void save();
    void saveFailed(const QString& reason);

    QString m_filePath;
    QJsonObject m_document;
    // Set while something that was not read stands where the file belongs: writes are refused for as long
    // as it stays, so that it is never replaced. The sentence says why.
    std::optional<QString> m_refusal;
    bool m_unsaved = false;  // the document holds values the file does not
    std::vector<UserDefaultsProblem> m_problems;
};

}  // namespace corvalume
