#pragma once

#include "Platform/UserDefaults.h"

#include <QJsonObject>
#include <QString>

namespace corvalume {

// The user's settings as one JSON object in a file, rewritten atomically at every change. Booleans,
// numbers and texts are JSON values of their own type; bytes are an object {"$data": "<base64>"}, so every
// value reads back with the type it was written with. Entries of any other shape are kept as they are and
// read as missing. A file that cannot be read or parsed gives no values and is left untouched until the
// first change replaces it; something other than a regular file in its place (a pipe, a device, a link to
// one) is neither read nor replaced. A write that fails (a full disk) keeps the old file whole and the
// value in memory for this run. Main thread only.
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

private:
    void load();
    void save() const;

    QString m_filePath;
    QJsonObject m_document;
};

}  // namespace corvalume
