#pragma once

#include <QSet>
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
// The namespace of a name of that shape: its first capitalised part ("Gtk" of "GtkMenuButton").
QString typeNamespace(const QString& name);

// GTK 4 names an element that was given no name after the type of its widget, or of the widget inside it:
// "GtkMenuButton", "GtkImage" (an icon-only button), "AdwTabBar", "EditorSourceView". Such a name is no
// string the window shows; but a real name can have the same shape: an icon-only button named "YouTube".
// Nothing the element offers over AT-SPI tells them apart (its attributes hold only the toolkit, its
// accessible id is empty), so the name itself and the element's role do:
// - a namespace of the libraries GTK 4 applications are built of (Gtk, which includes GtkSource, Gdk, Gsk,
//   libadwaita's Adw, VTE's Vte) is a type's, whatever the element;
// - a generic element (role filler) has no name of its own to show: one of that shape is its type's, and its
//   namespace is one of the application's own types (Editor of gnome-text-editor's EditorPage);
// - elsewhere a name in a namespace of the application's own types, as found so far, is a type's.
// Only for an application on GTK 4, and never where the element's own text (a label's, a text view's) is
// the name: a label reading "GitHub" shows it.
bool isTypeNameStandIn(const QString& name, const QString& ownText, const Toolkit& toolkit, quint32 role,
                       const QSet<QString>& applicationNamespaces);

}  // namespace corvalume::atspi
