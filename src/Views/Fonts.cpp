/*
 * Registers the installed font files with Qt's font database and builds the QFont values the views
 * draw with. registerApplicationFonts runs loadAll once for each family's file list and caches the
 * combined result, so later calls never add the files again. Each path is fontDirectory plus the
 * relative path from the list. system() takes the monospaced family only for Design::monospaced;
 * every other design, rounded included, gets the standard family.
 */
#include "Views/Fonts.h"

#include "Support/Logging.h"

#include <QFontDatabase>
#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// Debian's fonts-inter, fonts-dejavu-core and fonts-material-design-icons-iconfont.
const QStringList interFiles{
    u"opentype/inter/Inter-Light.otf"_s,   u"opentype/inter/Inter-Regular.otf"_s,
    u"opentype/inter/Inter-Medium.otf"_s,  u"opentype/inter/Inter-SemiBold.otf"_s,
    u"opentype/inter/Inter-Bold.otf"_s,
};
const QStringList monospacedFiles{
    u"truetype/dejavu/DejaVuSansMono.ttf"_s,
    u"truetype/dejavu/DejaVuSansMono-Bold.ttf"_s,
};
const QStringList symbolFiles{u"truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"_s};

// Every file is tried, even after one fails, so one missing file does not stop the others. The
// result is true only if each file was added and reports `family` among its families; a file that
// loads under a different family name also counts as a failure. An empty list returns true.
bool loadAll(const QStringList& files, const QString& family)
{
    bool loaded = true;
    for (const QString& file : files) {
        const QString path = Fonts::fontDirectory() + u'/' + file;
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(family)) {
            qCWarning(lcViews) << "font file not loaded:" << path;
            loaded = false;
        }
    }
    return loaded;
}

}  // namespace

QString Fonts::fontDirectory()
{
    return u"/usr/share/fonts"_s;
}

QString Fonts::systemFamily()
{
    return u"Inter"_s;
}

QString Fonts::monospacedFamily()
{
    return u"DejaVu Sans Mono"_s;
}

QString Fonts::symbolFamily()
{
    return u"Material Icons"_s;
}

bool Fonts::registerApplicationFonts()
{
    // The static's initialiser runs on the first call only, so later calls return this cached
    // answer, even a false one.
    static const bool registered = [] {
        // Each load is held in its own constant before the &&, so all three families are tried; a
        // failure in one does not skip the others.
        const bool inter = loadAll(interFiles, systemFamily());
        const bool mono = loadAll(monospacedFiles, monospacedFamily());
        const bool symbols = loadAll(symbolFiles, symbolFamily());
        return inter && mono && symbols;
    }();
    return registered;
}

QFont Fonts::system(qreal pixelSize, QFont::Weight weight, Design design, qreal tracking)
{
    QFont font(design == Design::monospaced ? monospacedFamily() : systemFamily());
    font.setStyleHint(design == Design::monospaced ? QFont::Monospace : QFont::SansSerif);
    // Rounds to the nearest whole pixel and keeps the size at 1 or more: 10.5 becomes 11, and 0.4
    // rounds to 0, which is raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(weight);
    // Spacing is set only for non-zero tracking, so the font keeps Qt's default spacing otherwise.
    // AbsoluteSpacing adds `tracking` pixels after each character.
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}  // namespace corvalume
