/*
 * Keeps an item's flavours in a vector, in the order each type was first set; setData is the one
 * path that adds or replaces, so construction and every setter keep each type at most once, and
 * lookups scan the vector.
 */
#include "Platform/PasteboardItem.h"

#include <algorithm>

namespace corvalume {

PasteboardItem::PasteboardItem(std::vector<PasteboardFlavour> flavours)
{
    // Repeated types collapse to the first position with the last bytes: {text, A}, {png, B},
    // {text, C} gives text = C, then png = B.
    for (PasteboardFlavour& flavour : flavours)
        setData(flavour.type, flavour.data);
}

void PasteboardItem::setData(const QString& type, const QByteArray& data)
{
    const auto it = std::find_if(m_flavours.begin(), m_flavours.end(),
                                 [&](const PasteboardFlavour& f) { return f.type == type; });
    if (it != m_flavours.end())
        it->data = data;
    else
        m_flavours.push_back({type, data});
}

void PasteboardItem::setString(const QString& type, const QString& text)
{
    setData(type, text.toUtf8());
}

std::optional<QByteArray> PasteboardItem::data(const QString& type) const
{
    for (const PasteboardFlavour& flavour : m_flavours) {
        if (flavour.type == type)
            return flavour.data;
    }
    return std::nullopt;
}

std::optional<QString> PasteboardItem::string(const QString& type) const
{
    const auto bytes = data(type);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

bool PasteboardItem::hasType(const QString& type) const
{
    // A type holding empty bytes still counts as present.
    return data(type).has_value();
}

QStringList PasteboardItem::types() const
{
    QStringList types;
    types.reserve(qsizetype(m_flavours.size()));
    for (const PasteboardFlavour& flavour : m_flavours)
        types << flavour.type;
    return types;
}

}  // namespace corvalume
