#pragma once

#include <QFont>
#include <QString>

namespace corvalume {

// The fonts every view draws with, loaded from the installed font files so that text renders the same on
// every machine: Inter for the system font, DejaVu Sans Mono for monospaced text, Material Icons for
// symbols. Sizes are pixels (logical), never points.
class Fonts {
public:
    Fonts() = delete;

    enum class Design { standard, rounded, monospaced };

    // Registers the font files with Qt once; later calls return the first answer. False when one of the
    // families could not be loaded (text then falls back to the platform's default font). Main thread.
    static bool registerApplicationFonts();

    // The system font at `pixelSize` (rounded to whole pixels) in `weight`, with `tracking` extra pixels
    // between letters. The rounded design has no face of its own and uses the standard one.
    static QFont system(qreal pixelSize, QFont::Weight weight = QFont::Normal, Design design = Design::standard,
                        qreal tracking = 0);
    static QFont monospaced(qreal pixelSize, QFont::Weight weight = QFont::Normal, qreal tracking = 0)
    {
        return system(pixelSize, weight, Design::monospaced, tracking);
    }

    static QString systemFamily();     // "Inter"
    static QString monospacedFamily(); // "DejaVu Sans Mono"
    static QString symbolFamily();     // "Material Icons"

    // Where the font files are looked up.
    static QString fontDirectory();
};

}  // namespace corvalume
