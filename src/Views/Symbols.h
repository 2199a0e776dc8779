#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QStringView>

#include <optional>

class QPainter;

namespace corvalume {

// The symbols the views name ("camera.fill", "doc.on.doc", ...), each mapped in one table to a glyph of
// the Material Icons font and drawn like text: at a pixel size, in one colour. A name missing from the
// table draws nothing.
class Symbols {
public:
    Symbols() = delete;

    // Every symbol name in the table.
    static QStringList names();
    // The glyph's code point in the symbol font; none for an unknown name.
    static std::optional<char32_t> codePoint(QStringView name);
    // The glyph as text for the symbol font; empty for an unknown name.
    static QString glyph(QStringView name);

    // The symbol font at `pixelSize`. The font has one weight, so a symbol's weight is its size alone.
    static QFont font(qreal pixelSize);

    // Draws the symbol centred in `box` at `pixelSize` in `colour`. Unknown names draw nothing.
    static void paint(QPainter& painter, const QRectF& box, QStringView name, qreal pixelSize, const QColor& colour);
    // The symbol alone in a square image of `pixelSize` logical pixels at `devicePixelRatio`; a null image
    // for an unknown name.
    static QImage image(QStringView name, qreal pixelSize, const QColor& colour, qreal devicePixelRatio = 1);
};

}  // namespace corvalume
