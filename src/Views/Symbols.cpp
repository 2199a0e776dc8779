/*
 * Maps each symbol name to a glyph code point through one constant table, and draws that glyph
 * with the symbol font like ordinary text. Every other function goes through codePoint's lookup:
 * glyph gives an empty string, paint draws nothing and image gives a null image when the name is
 * not in the table. image renders the same paint call into a transparent square.
 */
#include "Views/Symbols.h"

#include "Views/Fonts.h"

#include <QPainter>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

struct Entry {
    // Views into string literals, which live for the whole program, so the constexpr table never
    // dangles.
    QStringView name;
    char32_t codePoint;  // Material Icons
};

// Each symbol by its glyph's look: the name on the left is the symbol a view asks for, the comment the
// Material icon drawn for it.
constexpr std::array table{
    Entry{u"accessibility", 0xe84e},                // accessibility
    Entry{u"arrow.clockwise", 0xe5d5},              // refresh
    Entry{u"arrow.down.to.line", 0xe258},           // vertical_align_bottom
    Entry{u"camera", 0xe3b0},                       // camera_alt
    Entry{u"camera.fill", 0xe412},                  // photo_camera
    Entry{u"camera.viewfinder", 0xe3b4},            // center_focus_strong
    Entry{u"checkmark", 0xe5ca},                    // check
    Entry{u"checkmark.circle", 0xe92d},             // check_circle_outline
    Entry{u"checkmark.circle.fill", 0xe86c},        // check_circle
    Entry{u"chevron.left", 0xe5cb},                 // chevron_left
    Entry{u"chevron.up", 0xe5ce},                   // expand_less
    Entry{u"clock", 0xe8b5},                        // schedule
    Entry{u"clock.arrow.circlepath", 0xe889},       // history
    Entry{u"doc.on.doc", 0xe14d},                   // content_copy
    Entry{u"doc.text", 0xe873},                     // description
    Entry{u"doc.text.magnifyingglass", 0xe880},     // find_in_page
    Entry{u"exclamationmark.circle", 0xe001},       // error_outline
    Entry{u"exclamationmark.circle.fill", 0xe000},  // error
    Entry{u"folder", 0xe2c7},                       // folder
    Entry{u"hand.draw", 0xe155},                    // gesture
    Entry{u"info.circle", 0xe88f},                  // info_outline
    Entry{u"keyboard", 0xe312},                     // keyboard
    Entry{u"list.bullet.indent", 0xe23e},           // format_indent_increase
    Entry{u"lock", 0xe899},                         // lock_outline
    Entry{u"lock.fill", 0xe897},                    // lock
    Entry{u"lock.open", 0xe898},                    // lock_open
    Entry{u"macwindow", 0xe069},                    // web_asset
    Entry{u"magnifyingglass", 0xe8b6},              // search
    Entry{u"photo", 0xe410},                        // photo
    Entry{u"photo.badge.exclamationmark", 0xe3ad},  // broken_image
    Entry{u"rectangle.inset.filled", 0xe8aa},       // picture_in_picture
    Entry{u"rectangle.on.rectangle", 0xe3e0},       // filter_none
    Entry{u"slider.horizontal.3", 0xe429},          // tune
    Entry{u"square.and.arrow.down", 0xe171},        // save_alt
    Entry{u"square.and.arrow.up", 0xe6b8},          // ios_share
    Entry{u"square.on.square", 0xe883},             // flip_to_front
    Entry{u"text.alignleft", 0xe236},               // format_align_left
    Entry{u"text.viewfinder", 0xe5fa},              // document_scanner
    Entry{u"tray", 0xe156},                         // inbox
    Entry{u"viewfinder", 0xe3c2},                   // crop_free
    Entry{u"xmark", 0xe5cd},                        // close
    Entry{u"xmark.circle.fill", 0xe5c9},            // cancel
};

}  // namespace

// Names are returned in table order, with room reserved up front.
QStringList Symbols::names()
{
    QStringList list;
    list.reserve(qsizetype(table.size()));
    for (const Entry& entry : table)
        list << entry.name.toString();
    return list;
}

// A linear, case-sensitive scan that returns the first match, so a repeated name would only ever
// find its first entry.
std::optional<char32_t> Symbols::codePoint(QStringView name)
{
    for (const Entry& entry : table) {
        if (entry.name == name)
            return entry.codePoint;
    }
    return std::nullopt;
}

QString Symbols::glyph(QStringView name)
{
    const auto point = codePoint(name);
    if (!point)
        return {};
    const char32_t code = *point;
    // fromUcs4 also handles code points beyond 16 bits, producing a surrogate pair in that case.
    return QString::fromUcs4(&code, 1);
}

QFont Symbols::font(qreal pixelSize)
{
    QFont font(Fonts::symbolFamily());
    // Qt fonts take whole pixel sizes, so the size is rounded and held at least 1: 11.5 becomes
    // 12, and 0.3 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    // Without hinting, the glyph's outline scales smoothly instead of snapping to the pixel grid.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void Symbols::paint(QPainter& painter, const QRectF& box, QStringView name, qreal pixelSize, const QColor& colour)
{
    const QString text = glyph(name);
    // An unknown name returns before touching the painter.
    if (text.isEmpty())
        return;
    // The caller's font and pen are restored afterwards.
    painter.save();
    painter.setFont(font(pixelSize));
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

QImage Symbols::image(QStringView name, qreal pixelSize, const QColor& colour, qreal devicePixelRatio)
{
    if (!codePoint(name))
        return {};
    // The image is sized in device pixels: 16 logical pixels at a ratio of 2 gives a 32 × 32
    // image.
    const int side = int(std::ceil(pixelSize * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter below works in logical pixels, so the glyph fills the whole
    // image.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage's contents are undefined, so it is cleared to transparent before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, QRectF(0, 0, pixelSize, pixelSize), name, pixelSize, colour);
    return image;
}

}  // namespace corvalume
