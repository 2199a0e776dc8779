/*
 * Starts from the toolkit's current tooltip palette, overrides the tooltip base and text colours
 * in the active, inactive and disabled groups, and installs that palette with the font for the
 * whole application through QToolTip's static setters.
 */
#include "Views/ToolTipStyle.h"

#include "Views/Fonts.h"
#include "Views/NotchStyle.h"

#include <QToolTip>

namespace corvalume {

QPalette ToolTipStyle::palette()
{
    QPalette palette = QToolTip::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::ToolTipBase, NotchStyle::floating());
        palette.setColor(group, QPalette::ToolTipText, NotchStyle::white(0.88));
    }
    return palette;
}

QFont ToolTipStyle::font()
{
    return Fonts::system(11);
}

void ToolTipStyle::apply()
{
    QToolTip::setPalette(palette());
    QToolTip::setFont(font());
}

}  // namespace corvalume
