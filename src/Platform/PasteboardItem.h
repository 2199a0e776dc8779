#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvalume {

// One flavour of a pasteboard item: a type (see PasteboardType) and its bytes.
struct PasteboardFlavour {
    QString type;
    QByteArray data;

    friend bool operator==(const PasteboardFlavour&, const PasteboardFlavour&) = default;
};

// One pasteboard item: its flavours in order, each type at most once. Texts are stored as UTF-8.
class PasteboardItem {
public:
    PasteboardItem() = default;
    explicit PasteboardItem(std::vector<PasteboardFlavour> flavours);

    // Sets the bytes of `type`: in place when the item already has that type, else as its last flavour.
    void setData(const QString& type, const QByteArray& data);
    void setString(const QString& type, const QString& text);

    std::optional<QByteArray> data(const QString& type) const;
    // The flavour decoded as UTF-8; absent when the item has no such flavour.
    std::optional<QString> string(const QString& type) const;
    bool hasType(const QString& type) const;

    QStringList types() const;
    const std::vector<PasteboardFlavour>& flavours() const { return m_flavours; }
    bool isEmpty() const { return m_flavours.empty(); }

    friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;

private:
    std::vector<PasteboardFlavour> m_flavours;
};

}  // namespace corvalume
