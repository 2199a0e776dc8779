#pragma once

#include <QString>

class QAction;
class QLabel;
class QWidget;

namespace corvalume {

// Text from outside (window titles, application names, file names, notices, recognised text) is data:
// never markup in a label, never markup in a tooltip, never a mnemonic in a menu. Every view shows such
// text through here.
class SafeText {
public:
    SafeText() = delete;

    // Shows `text` in `label` as plain text, exactly as it is (no markup, no links).
    static void setLabel(QLabel& label, const QString& text);
    // A tooltip that shows `text` literally: escaped rich text, keeping line breaks; empty stays empty.
    static QString toolTip(const QString& text);
    // Also the widget's accessible description, unless it has one of its own.
    static void setToolTip(QWidget& widget, const QString& text);
    // What a tooltip reads as, without its markup: the text given to toolTip() back.
    static QString toolTipText(const QString& toolTip);
    // Menu and button text with every "&" doubled, so none becomes a mnemonic.
    static QString menuText(const QString& text);
    static void setMenuText(QAction& action, const QString& text);
};

}  // namespace corvalume
