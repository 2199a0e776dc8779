// What one AT-SPI2 session reads of elements whose text, value or children browsers and other toolkits
// give in their own ways, against a scripted application on the session bus: embedded objects resolved
// through hypertext links, a container's text of objects alone, the choice a combo box or list box
// shows, a child list too long to come in one request, and the names GTK 4 makes up of widget types.
#include "ScriptedAccessibleApplication.h"

#include "Platform/Linux/AtspiAccessibilitySession.h"
#include "Platform/Linux/AtspiDirectConnections.h"
#include "Platform/Linux/AtspiRoles.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QStringList textInterfaces{u"org.a11y.atspi.Accessible"_s, u"org.a11y.atspi.Text"_s,
                                 u"org.a11y.atspi.Hypertext"_s};

// The texts one session reads of the scripted element at `path`.
// The texts of the element at `path`, read after those at `before`, in one session.
std::optional<AccessibleTexts> textsOf(const QHash<QString, Scripted>& elements, const QString& path,
                                       const QStringList& before = {})
{
    ScriptedAccessibleApplication application(elements);
    EXPECT_TRUE(application.isConnected()) << "no session bus";
    AtspiDirectConnections direct;
    AtspiAccessibilitySession session(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"hypertext-reader"_s),
                                      direct, 2s);
    for (const QString& earlier : before) {
        const AccessibleRef ref = application.ref(earlier);
        if (!session.kind(ref) || !session.texts(ref, 1000))
            return std::nullopt;
    }
    const AccessibleRef ref = application.ref(path);
    if (!session.kind(ref))
        return std::nullopt;
    return session.texts(ref, 1000);
}

TEST(AtspiHypertext, EmbeddedObjectsReadAsTheirLinksText)
{
    const QHash<QString, Scripted> elements{
        {u"/paragraph"_s,
         Scripted{.role = atspi::RoleLabel,
                  .interfaces = textInterfaces,
                  .name = QString(),
                  // Three objects: a link that is its own element, a link that leads to its element, and
                  // an object without a link, alone on its line.
                  .text = u"Visit the \uFFFC, then 😀 \uFFFC.\n\uFFFC\nEnd"_s,
                  .linkAtOffset = {{10, 0}, {20, 1}},
                  .links = {u"/link0"_s, u"/hyperlink1"_s}}},
        {u"/link0"_s, Scripted{.role = atspi::RoleLink, .name = u"project page"_s}},
        {u"/hyperlink1"_s, Scripted{.object = u"/anchor1"_s}},
        {u"/anchor1"_s, Scripted{.role = atspi::RoleLink, .name = u"the docs"_s}},
    };
    const std::optional<AccessibleTexts> texts = textsOf(elements, u"/paragraph"_s);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->value, u"Visit the project page, then 😀 the docs.\nEnd"_s);
    EXPECT_EQ(texts->ownText, u"Visit the , then 😀 .\n\nEnd"_s);
}

// A browser tells by an embedded object's display whether it flows in the line of text (a link) or shows
// itself beside it (a check box, a block): only the first is part of the element's value. A text of
// embedded objects alone is a container's, whose children show it: no value.
TEST(AtspiHypertext, OnlyWhatFlowsInTheLineIsPartOfTheValue)
{
    const QHash<QString, Scripted> elements{
        {u"/label"_s,
         Scripted{.interfaces = textInterfaces,
                  .name = u"Echo subscribe"_s,
                  .text = u"\uFFFC Echo subscribe, see \uFFFC"_s,
                  .linkAtOffset = {{0, 0}, {22, 1}},
                  .links = {u"/box"_s, u"/terms"_s}}},
        {u"/box"_s, Scripted{.role = atspi::RoleCheckBox, .name = u"Echo subscribe"_s,
                             .attributes = {{u"display"_s, u"inline-block"_s}}}},
        {u"/terms"_s, Scripted{.role = atspi::RoleLink, .name = u"terms"_s, .attributes = {{u"display"_s, u"inline"_s}}}},
        {u"/list"_s, Scripted{.role = atspi::RoleList, .interfaces = textInterfaces, .name = QString(), .text = u"\uFFFC\n\uFFFC "_s,
                              .linkAtOffset = {{0, 0}, {2, 1}}, .links = {u"/terms"_s, u"/terms"_s}}},
    };
    std::optional<AccessibleTexts> texts = textsOf(elements, u"/label"_s);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->value, u"Echo subscribe, see terms"_s);
    texts = textsOf(elements, u"/list"_s);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->value, QString());
}

// A combo box or list box without a value of its own gives the item chosen in its own selection, or in
// that of the menu it drops down (hidden while closed).
TEST(AtspiHypertext, AChoiceGivesTheItemItShows)
{
    const QString selection = u"org.a11y.atspi.Selection"_s;
    const QHash<QString, Scripted> elements{
        {u"/combo"_s, Scripted{.role = atspi::RoleComboBox, .interfaces = textInterfaces, .name = u"Favourite colour"_s,
                               .text = u"\uFFFC"_s, .children = {u"/menu"_s}}},
        {u"/menu"_s, Scripted{.role = atspi::RoleMenu, .interfaces = {u"org.a11y.atspi.Accessible"_s, selection},
                              .children = {u"/amber"_s, u"/crimson"_s}, .selected = u"/crimson"_s}},
        {u"/amber"_s, Scripted{.role = atspi::RoleMenuItem, .name = u"Amber"_s}},
        {u"/crimson"_s, Scripted{.role = atspi::RoleMenuItem, .name = u"Crimson"_s}},
        {u"/list"_s, Scripted{.role = atspi::RoleListBox, .interfaces = {u"org.a11y.atspi.Accessible"_s, selection},
                              .name = u"Size"_s, .children = {u"/amber"_s}, .selected = u"/amber"_s}},
        {u"/none"_s, Scripted{.role = atspi::RoleComboBox, .interfaces = {u"org.a11y.atspi.Accessible"_s, selection},
                              .name = u"Nothing chosen"_s}},
    };
    for (const auto& [path, value] : {std::pair{u"/combo"_s, u"Crimson"_s}, std::pair{u"/list"_s, u"Amber"_s},
                                      std::pair{u"/none"_s, QString()}}) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<AccessibleTexts> texts = textsOf(elements, path);
        ASSERT_TRUE(texts);
        EXPECT_EQ(texts->value, value);
    }
}

// A child list longer than one request can carry in time comes a child at a time; so does one whose one
// request went unanswered.
TEST(AtspiHypertext, ALongChildListComesInParts)
{
    QHash<QString, Scripted> elements;
    QStringList many, few;
    for (int i = 0; i < 700; ++i) {
        many << u"/child%1"_s.arg(i);
        elements.insert(many.back(), Scripted{.name = u"child %1"_s.arg(i)});
    }
    few = many.mid(0, 40);
    elements.insert(u"/long"_s, Scripted{.role = atspi::RolePanel, .children = many});
    elements.insert(u"/busy"_s, Scripted{.role = atspi::RolePanel, .children = few, .childListTooLong = true});

    ScriptedAccessibleApplication application(elements);
    ASSERT_TRUE(application.isConnected()) << "no session bus";
    AtspiDirectConnections direct;
    AtspiAccessibilitySession session(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"parts-reader"_s),
                                      direct, 2s);
    for (const auto& [path, children, maximum] :
         {std::tuple{u"/long"_s, many, 650}, std::tuple{u"/busy"_s, few, 40}}) {
        SCOPED_TRACE(path.toStdString());
        const AccessibleRef ref = application.ref(path);
        ASSERT_TRUE(session.kind(ref));
        const AccessibleAnswer<std::vector<AccessibleRef>> read = session.children(ref, maximum);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->size(), size_t(maximum));
        for (int i = 0; i < maximum; ++i)
            EXPECT_EQ((*read)[i], application.ref(children[i]));
    }
}

// A request that goes unanswered in its time is asked once more, as a browser busy for a moment answers
// it then; once three second askings went unanswered too, the application is taken for hung and nothing
// more is asked twice.
TEST(AtspiHypertext, AnUnansweredRequestIsAskedOnceMore)
{
    QHash<QString, Scripted> elements{
        {u"/busy"_s, Scripted{.name = u"busy"_s, .rolesUnanswered = 1}},
        {u"/after"_s, Scripted{.name = u"after"_s, .rolesUnanswered = 1}},
    };
    for (int i = 0; i < 3; ++i)
        elements.insert(u"/hung%1"_s.arg(i), Scripted{.name = u"hung"_s, .rolesUnanswered = 2});
    ScriptedAccessibleApplication application(elements);
    ASSERT_TRUE(application.isConnected()) << "no session bus";
    AtspiDirectConnections direct;
    AtspiAccessibilitySession session(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"asking-reader"_s),
                                      direct, 2s);
    EXPECT_TRUE(session.kind(application.ref(u"/busy"_s)));
    EXPECT_FALSE(session.hadUnsettledAnswer());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(session.kind(application.ref(u"/hung%1"_s.arg(i))));
    EXPECT_FALSE(session.kind(application.ref(u"/after"_s)));
    EXPECT_TRUE(session.hadUnsettledAnswer());
}

// GTK 4 names an element it was given no name for after its widget's type: that name is no title. A
// name the element shows, a real name of the same shape, or one of another toolkit, is. The application's
// own types are known by the name of a generic element read before.
TEST(AtspiHypertext, AGtk4TypeNameIsNoTitle)
{
    const QStringList text{u"org.a11y.atspi.Accessible"_s, u"org.a11y.atspi.Text"_s};
    const Scripted page{.role = atspi::RoleFiller, .name = u"EditorPage"_s};
    struct Case {
        const char* label;
        QString toolkit;
        Scripted element;
        QString title, value;
        bool pageFirst = false;
    };
    const Case cases[] = {
        {"Button", u"GTK"_s, Scripted{.role = atspi::RolePushButton, .name = u"GtkMenuButton"_s}, {}, {}},
        {"GenericElementOfTheApplication", u"GTK"_s, page, {}, {}},
        {"TextView", u"GTK"_s,
         Scripted{.role = atspi::RoleText, .interfaces = text, .name = u"EditorSourceView"_s, .text = u"Some words."_s},
         {}, u"Some words."_s, true},
        {"IconOnlyButtonNamedYouTube", u"GTK"_s, Scripted{.role = atspi::RolePushButton, .name = u"YouTube"_s},
         u"YouTube"_s, {}, true},
        {"LabelOfACamelCaseWord", u"GTK"_s,
         Scripted{.role = atspi::RoleLabel, .interfaces = text, .name = u"GitHub"_s, .text = u"GitHub"_s},
         u"GitHub"_s, u"GitHub"_s},
        {"NamedButton", u"GTK"_s, Scripted{.role = atspi::RolePushButton, .name = u"Documents"_s}, u"Documents"_s, {}},
        {"OtherToolkit", u"Qt"_s, Scripted{.role = atspi::RolePushButton, .name = u"MenuButton"_s}, u"MenuButton"_s,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QHash<QString, Scripted> elements{
            {u"/root"_s, Scripted{.role = atspi::RoleApplication, .toolkitName = c.toolkit,
                                  .toolkitVersion = c.toolkit == u"GTK"_s ? u"4.8.3"_s : u"6.4.2"_s}},
            {u"/element"_s, c.element},
            {u"/page"_s, page},
        };
        const std::optional<AccessibleTexts> texts =
            textsOf(elements, u"/element"_s, c.pageFirst ? QStringList{u"/page"_s} : QStringList());
        ASSERT_TRUE(texts);
        EXPECT_EQ(texts->title, c.title);
        EXPECT_EQ(texts->value, c.value);
    }
}

}  // namespace
