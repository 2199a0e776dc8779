#pragma once

#include <QString>

namespace corvalume::atspi {

// The toolkit an application reports through the AT-SPI2 Application interface.
struct Toolkit {
    QString name;     // ToolkitName: "GTK", "Qt", "Gecko"...
    QString version;  // Version: "4.8.3"
};

// Whether `name` is shaped as a type name: one word of at least two capitalised parts, a namespace
// ("Gtk", "Adw", "Editor") and the type's own name ("MenuButton"). "Documents" and "OK" are not.
bool hasTypeNameShape(const QString& name);

// GTK 4 names an element that was given no name after the type of its widget: "GtkMenuButton",
// "AdwTabBar", "EditorSourceView". Such a name is no string the window shows. A name is taken for one
// when the application is GTK 4, the name has a type name's shape, and the element's own text (a label's,
// a text view's) is not that name: a label reading "GitHub" shows it.
bool isTypeNameStandIn(const QString& name, const QString& ownText, const Toolkit& toolkit);

}  // namespace corvalume::atspi
