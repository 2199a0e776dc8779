/*
 * Checks that SafeText puts outside text into labels, tooltips, accessibility descriptions and
 * action texts so that Qt shows the characters as given, not as markup, mnemonics or layout. The
 * shared `hostileTexts` rows drive both the label test and the tooltip test, and each row's name
 * is traced so a failure names its case. Tooltips are checked as a round trip: the built tooltip
 * must read as rich text, `toolTipText` must give back the original, and no image tag may remain
 * once it is parsed.
 */
#include "Views/SafeText.h"

#include "Views/Fonts.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Outside text that a label or tooltip could take for markup, mnemonics or layout.
const std::vector<std::pair<const char*, QString>> hostileTexts = {
    {"bold tag", u"<b>Quarterly</b> report"_s},
    {"image tag", u"<img src=\"file:///etc/passwd\">"_s},
    {"link", u"<a href=\"https://example.com\">click</a>"_s},
    {"entity", u"Fish &amp; Chips &lt;3"_s},
    {"ampersand", u"AT&T & Co"_s},
    {"right-to-left marks", u"\u202Egnp.exe\u202C \u200Fمرحبا\u200E"_s},
    {"newlines", u"first line\nsecond <i>line</i>"_s},
    {"ten thousand characters", QString(5000, u'<') + QString(5000, u'&')},
};

TEST(SafeText, LabelsShowOutsideTextLiterally)
{
    // The width check below measures with the application's fonts, so they must be registered
    // first.
    ASSERT_TRUE(Fonts::registerApplicationFonts());
    for (const auto& [name, text] : hostileTexts) {
        SCOPED_TRACE(name);
        QLabel label;
        label.setTextFormat(Qt::RichText);  // whatever the label was set up with before
        SafeText::setLabel(label, text);
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_EQ(label.text(), text);
        EXPECT_FALSE(label.openExternalLinks());
        label.adjustSize();
        // Shown as characters: as wide as the text itself, markup included.
        if (text.size() < 100 && !text.contains(u'\n')) {
            EXPECT_GE(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(text) - 1);
        }
    }
}

TEST(SafeText, TooltipsShowOutsideTextLiterally)
{
    for (const auto& [name, text] : hostileTexts) {
        SCOPED_TRACE(name);
        const QString tip = SafeText::toolTip(text);
        ASSERT_TRUE(Qt::mightBeRichText(tip));  // so Qt reads it as escaped rich text, not as plain text
        EXPECT_EQ(SafeText::toolTipText(tip), text);
        QTextDocument document;
        document.setHtml(tip);
        EXPECT_FALSE(document.toHtml().contains(u"<img"_s));
    }
    EXPECT_TRUE(SafeText::toolTip(QString()).isEmpty());
}

TEST(SafeText, AssistiveToolsReadATooltipAsTextNotMarkup)
{
    QPushButton plain;
    SafeText::setToolTip(plain, u"Restore <b>it</b>."_s);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&plain);
    ASSERT_NE(accessible, nullptr);
    // The description is the tooltip's text as given, tags and all, not a rendering of it.
    EXPECT_EQ(accessible->text(QAccessible::Description), u"Restore <b>it</b>."_s);
    SafeText::setToolTip(plain, u"Restore it again."_s);
    EXPECT_EQ(accessible->text(QAccessible::Description), u"Restore it again."_s) << "it follows the tooltip";

    QPushButton described;
    described.setAccessibleDescription(u"Its own words"_s);
    SafeText::setToolTip(described, u"Restore it."_s);
    // A description already set on the widget is left as it was.
    EXPECT_EQ(described.accessibleDescription(), u"Its own words"_s);
}

TEST(SafeText, ASentenceTooltipKeepsToOneLineALongTextWraps)
{
    // Lays the tooltip's HTML out at `width` and adds up the lines of every block.
    const auto linesAtWidth = [](const QString& text, qreal width) {
        QTextDocument document;
        document.setHtml(SafeText::toolTip(text));
        document.setTextWidth(width);
        document.adjustSize();
        int lines = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            lines += block.layout()->lineCount();
        return lines;
    };
    // Qt lays a rich tooltip out in a column narrower than its text.
    const QString sentence
        = u"Open shot shelf \u00b7 Press left Shift + right Shift together to capture the frontmost app."_s;
    EXPECT_EQ(linesAtWidth(sentence, 120), 1);
    // Six 40-character words laid out 400 wide must break onto more than one line.
    EXPECT_GT(linesAtWidth(QString(40, u'w').append(u' ').repeated(6), 400), 1);
}

TEST(SafeText, MenuTextsKeepEveryAmpersand)
{
    struct Row {
        QString text, menuText;
    };
    const std::vector<Row> rows = {
        {u"AT&T"_s, u"AT&&T"_s},
        {u"&&&"_s, u"&&&&&&"_s},
        {u"No ampersand"_s, u"No ampersand"_s},
        {u"<b>&x</b>"_s, u"<b>&&x</b>"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        // Each ampersand is doubled: "&&&" becomes six, and "&x" inside tags becomes "&&x" just
        // the same.
        EXPECT_EQ(SafeText::menuText(row.text), row.menuText);
        QAction action;
        SafeText::setMenuText(action, row.text);
        // The icon text matches once ampersands are dropped from both, while `text()` keeps the
        // doubled form.
        EXPECT_EQ(action.iconText().remove(u'&'), QString(row.text).remove(u'&'));
        EXPECT_EQ(action.text(), row.menuText);
    }
}

}  // namespace
