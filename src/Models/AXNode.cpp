/*
 * An accessibility-tree node that renders itself as a one-line label, as a tab-indented text dump
 * of its subtree, as a subtree size, and as JSON that can be read back. toJson writes every field
 * that fromJson requires, so its output parses again. fromJson is strict: a node must carry an
 * integer id, every string field, both flags and a children array. Any missing or mistyped field,
 * in the node or any descendant, rejects the whole tree.
 */
#include "Models/AXNode.h"

#include "Support/UnicodeText.h"

#include <QCborValue>
#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

// The role description, or the role when that is empty, comes first. A protected node stops after
// the settable marker and never shows its title, value or other text: roleDescription "text
// field", settable and protected gives "text field (settable) [protected]". Otherwise the title
// (or the element description) follows. Value, URL and help are each appended unless text::equal
// finds them equal to what is already shown. Title "OK" with value "OK" yields only "… OK".
QString AXNode::label() const
{
    QString label = roleDescription.isEmpty() ? role : roleDescription;
    if (isSettable)
        label += u" (settable)";
    if (isProtected)
        return label + u" [protected]"_s;

    const QString& name = title.isEmpty() ? elementDescription : title;
    if (!name.isEmpty())
        label += u' ' + name;
    if (!value.isEmpty() && !text::equal(value, name))
        label += u", Value: "_s + value;
    if (!url.isEmpty() && !text::equal(url, value))
        label += u", URL: "_s + url;
    if (!placeholder.isEmpty())
        label += u", Placeholder: "_s + placeholder;
    if (!help.isEmpty() && !text::equal(help, name))
        label += u", Help: "_s + help;
    return label;
}

QString AXNode::formatted(int depth) const
{
    // One tab per level; a negative depth counts as zero.
    const QString indent(std::max(depth, 0), u'\t');
    QString line = label();
    // Keeps a multi-line label inside its own level: each continuation line gets the indent plus
    // two spaces.
    line.replace(u'\n', u'\n' + indent + u"  "_s);
    QString out = indent + line;
    for (const AXNode& child : children)
        out += u'\n' + child.formatted(depth + 1);
    return out;
}

// Counts the node itself, so a leaf gives 1 and a node with two leaf children gives 3.
qsizetype AXNode::descendantCount() const
{
    qsizetype count = 1;
    for (const AXNode& child : children)
        count += child.descendantCount();
    return count;
}

QJsonObject AXNode::toJson() const
{
    QJsonArray childArray;
    for (const AXNode& child : children)
        childArray.append(child.toJson());
    return QJsonObject{
        {u"id"_s, id},
        {u"role"_s, role},
        {u"roleDescription"_s, roleDescription},
        {u"title"_s, title},
        {u"value"_s, value},
        {u"elementDescription"_s, elementDescription},
        {u"help"_s, help},
        {u"url"_s, url},
        {u"placeholder"_s, placeholder},
        {u"isSettable"_s, isSettable},
        {u"isProtected"_s, isProtected},
        {u"children"_s, childArray},
    };
}

namespace {

// Accepts only JSON numbers holding a whole value that fits in qint64. 3 and 3.0 give 3, while
// 2.5, NaN and "3" give nullopt. The range check covers −2⁶³ inclusive to 2⁶³ exclusive, the
// values the cast below can hold.
std::optional<qint64> integerValue(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const QCborValue cbor = QCborValue::fromJsonValue(v);
    if (cbor.isInteger())
        return cbor.toInteger();
    // A number written with a fraction part or an exponent still counts when it is a whole number in range.
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// False when the key is missing or not a string; `out` is written only on success.
bool readString(const QJsonObject& o, const char16_t* key, QString& out)
{
    const QJsonValue v = o.value(QStringView(key));
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// Same as readString for booleans: a missing key or a non-bool value fails and leaves `out`
// untouched.
bool readBool(const QJsonObject& o, const char16_t* key, bool& out)
{
    const QJsonValue v = o.value(QStringView(key));
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

}  // namespace

std::optional<AXNode> AXNode::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    AXNode node;
    const auto id = integerValue(o.value(u"id"));
    if (!id)
        return std::nullopt;
    node.id = *id;
    if (!readString(o, u"role", node.role) || !readString(o, u"roleDescription", node.roleDescription)
        || !readString(o, u"title", node.title) || !readString(o, u"value", node.value)
        || !readString(o, u"elementDescription", node.elementDescription) || !readString(o, u"help", node.help)
        || !readString(o, u"url", node.url) || !readString(o, u"placeholder", node.placeholder)
        || !readBool(o, u"isSettable", node.isSettable) || !readBool(o, u"isProtected", node.isProtected))
        return std::nullopt;
    // Required even on a leaf, which must carry an empty array.
    const QJsonValue children = o.value(u"children");
    if (!children.isArray())
        return std::nullopt;
    const QJsonArray array = children.toArray();
    node.children.reserve(array.size());
    for (const QJsonValue& child : array) {
        // Recursion depth follows the nesting of the input. One bad child fails its parent and
        // every ancestor.
        auto decoded = fromJson(child);
        if (!decoded)
            return std::nullopt;
        node.children.push_back(std::move(*decoded));
    }
    return node;
}

}  // namespace corvalume
