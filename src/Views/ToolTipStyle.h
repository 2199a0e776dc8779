#pragma once

#include <QFont>
#include <QPalette>

namespace corvalume {

// How tooltips look: as the panel and its popovers, which keep the dark colour scheme whatever the
// desktop's, in the panel's system font. Tooltips are the application's alone (each shows over one of
// its windows), so one look serves them all. Never instantiated.
class ToolTipStyle {
public:
    ToolTipStyle() = delete;

    // Light text on the popovers' dark grey; the toolkit frames the tip in the text's colour.
    static QPalette palette();
    static QFont font();
    // Gives every tooltip of the application this look. Main thread, once a QApplication exists.
    static void apply();
};

}  // namespace corvalume
