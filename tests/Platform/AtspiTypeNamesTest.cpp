// Names GTK 4 makes up from a widget's type, told from names a window shows.
#include "Platform/Linux/AtspiTypeNames.h"

#include <gtest/gtest.h>

using namespace corvalume::atspi;
using namespace Qt::StringLiterals;

namespace {

const Toolkit gtk4{u"GTK"_s, u"4.8.3"_s};
const Toolkit gtk3{u"gtk"_s, u"3.24.38"_s};
const Toolkit qt{u"Qt"_s, u"6.4.2"_s};

struct NameCase {
    const char* label;
    QString name;
    QString ownText;
    Toolkit toolkit;
    bool standIn;
};

const NameCase nameCases[] = {
    // GTK 4's stand-ins, of its own widgets, libadwaita's and the application's.
    {"GtkWidget", u"GtkMenuButton"_s, {}, gtk4, true},
    {"AdwWidget", u"AdwTabBar"_s, {}, gtk4, true},
    {"AdwShortType", u"AdwGizmo"_s, {}, gtk4, true},
    {"ApplicationWidget", u"EditorPage"_s, {}, gtk4, true},
    {"TextViewWithItsDocument", u"EditorSourceView"_s, u"First document line one.\n"_s, gtk4, true},
    {"AcronymInTypeName", u"GtkGLArea"_s, {}, gtk4, true},
    // Names a window shows.
    {"OneWord", u"Documents"_s, {}, gtk4, false},
    {"Capitals", u"OK"_s, {}, gtk4, false},
    {"Words", u"Open File"_s, {}, gtk4, false},
    {"Sentence", u"Start or Open a Document"_s, {}, gtk4, false},
    {"Lowercase", u"iPhone"_s, {}, gtk4, false},
    {"Punctuation", u"Save As…"_s, {}, gtk4, false},
    {"LabelShowingACamelCaseWord", u"GitHub"_s, u"GitHub"_s, gtk4, false},
    {"Empty", {}, {}, gtk4, false},
    // Other toolkits never make names up.
    {"Gtk3", u"GtkMenuButton"_s, {}, gtk3, false},
    {"Qt", u"QPushButton"_s, {}, qt, false},
    {"UnknownToolkit", u"GtkMenuButton"_s, {}, Toolkit{}, false},
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class AtspiTypeNames : public testing::TestWithParam<NameCase> {};

TEST_P(AtspiTypeNames, TellsStandInsFromShownNames)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(isTypeNameStandIn(c.name, c.ownText, c.toolkit), c.standIn);
    // The shape alone is the cheap first test: it never rules out a stand-in.
    if (c.standIn) {
        EXPECT_TRUE(hasTypeNameShape(c.name));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, AtspiTypeNames, testing::ValuesIn(nameCases),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

}  // namespace
