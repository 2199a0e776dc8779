// Names GTK 4 makes up from a widget's type, told from names a window shows.
#include "Platform/Linux/AtspiTypeNames.h"
#include "Platform/Linux/AtspiRoles.h"

#include <gtest/gtest.h>

using namespace corvalume::atspi;
using namespace Qt::StringLiterals;

namespace {

const Toolkit gtk4{u"GTK"_s, u"4.8.3"_s};
const Toolkit gtk3{u"gtk"_s, u"3.24.38"_s};
const Toolkit qt{u"Qt"_s, u"6.4.2"_s};

constexpr quint32 filler = RoleFiller, button = RolePushButton, text = RoleText, label = RoleLabel, link = RoleLink;
// The namespaces of the application's own types found so far: gnome-text-editor's.
const QSet<QString> editorTypes = {u"Editor"_s};

struct NameCase {
    const char* label;
    QString name;
    QString ownText;
    Toolkit toolkit;
    quint32 role;
    bool standIn;
    QSet<QString> applicationNamespaces = {};
};

// Taken from what GTK 4.8 gives over AT-SPI: gnome-text-editor's tree, and a window of the test's own with
// icon-only buttons, one named "YouTube", a text field labelled "GitHub" and one named "PayPal".
const NameCase nameCases[] = {
    // GTK 4's stand-ins, of its own widgets and libadwaita's, on any element.
    {"GtkWidget", u"GtkMenuButton"_s, {}, gtk4, button, true},
    {"IconOnlyButtonNamedAfterItsImage", u"GtkImage"_s, {}, gtk4, button, true},
    {"AdwWidget", u"AdwTabBar"_s, {}, gtk4, filler, true},
    {"AdwShortType", u"AdwGizmo"_s, {}, gtk4, filler, true},
    {"AcronymInTypeName", u"GtkGLArea"_s, {}, gtk4, filler, true},
    {"SourceViewWidget", u"GtkSourceGutter"_s, {}, gtk4, filler, true},
    {"TextViewOfGtk", u"GtkTextView"_s, {}, gtk4, text, true},
    // The application's own types: on a generic element, and where their namespace is known to be one.
    {"ApplicationWidget", u"EditorPage"_s, {}, gtk4, filler, true},
    {"TextViewWithItsDocument", u"EditorSourceView"_s, u"First document line one.\n"_s, gtk4, text, true, editorTypes},
    {"ApplicationButton", u"EditorTabButton"_s, {}, gtk4, button, true, editorTypes},
    // Real names of that shape.
    {"IconOnlyButtonNamedYouTube", u"YouTube"_s, {}, gtk4, button, false, editorTypes},
    {"LinkNamedLinkedIn", u"LinkedIn"_s, {}, gtk4, link, false},
    {"TextFieldLabelledGitHub", u"GitHub"_s, {}, gtk4, text, false, editorTypes},
    {"TextFieldNamedPayPal", u"PayPal"_s, {}, gtk4, text, false},
    {"ApplicationNamespaceNotYetKnown", u"EditorSourceView"_s, {}, gtk4, text, false},
    // Names a window shows.
    {"OneWord", u"Documents"_s, {}, gtk4, filler, false},
    {"Capitals", u"OK"_s, {}, gtk4, button, false},
    {"Words", u"Open File"_s, {}, gtk4, filler, false},
    {"Sentence", u"Start or Open a Document"_s, {}, gtk4, filler, false},
    {"Lowercase", u"iPhone"_s, {}, gtk4, button, false},
    {"Punctuation", u"Save As\u2026"_s, {}, gtk4, button, false},
    {"LabelShowingACamelCaseWord", u"GitHub"_s, u"GitHub"_s, gtk4, label, false},
    {"LabelShowingATypeLikeWord", u"GtkInspector"_s, u"GtkInspector"_s, gtk4, label, false},
    {"Empty", {}, {}, gtk4, filler, false},
    // Other toolkits never make names up.
    {"Gtk3", u"GtkMenuButton"_s, {}, gtk3, button, false},
    {"Gtk3Filler", u"EditorPage"_s, {}, gtk3, filler, false},
    {"Qt", u"QPushButton"_s, {}, qt, button, false},
    {"UnknownToolkit", u"GtkMenuButton"_s, {}, Toolkit{}, button, false},
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class AtspiTypeNames : public testing::TestWithParam<NameCase> {};

TEST_P(AtspiTypeNames, TellsStandInsFromShownNames)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(isTypeNameStandIn(c.name, c.ownText, c.toolkit, c.role, c.applicationNamespaces), c.standIn);
    // The shape alone is the cheap first test: it never rules out a stand-in.
    if (c.standIn) {
        EXPECT_TRUE(hasTypeNameShape(c.name));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, AtspiTypeNames, testing::ValuesIn(nameCases),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(AtspiTypeNamespaces, TheFirstCapitalisedPart)
{
    EXPECT_EQ(typeNamespace(u"GtkMenuButton"_s), u"Gtk"_s);
    EXPECT_EQ(typeNamespace(u"EditorSourceView"_s), u"Editor"_s);
    EXPECT_EQ(typeNamespace(u"GtkGLArea"_s), u"Gtk"_s);
}

}  // namespace
