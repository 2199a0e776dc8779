#include "Views/SafeText.h"

#include <QAction>
#include <QLabel>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// The longest tooltip, in characters, that is shown on one line.
constexpr qsizetype oneLineToolTip = 100;

}  // namespace

void SafeText::setLabel(QLabel& label, const QString& text)
{
    label.setTextFormat(Qt::PlainText);
    label.setOpenExternalLinks(false);
    label.setText(text);
}

QString SafeText::toolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Rich text whose content is escaped: Qt shows it as it is, whatever it looks like. Qt folds a rich
    // tooltip into a narrow column; a short sentence keeps to one line, as a plain tooltip does, and
    // only a longer text wraps.
    if (text.size() <= oneLineToolTip && !text.contains(u'\n'))
        return u"<p style=\"white-space:pre\">"_s + text.toHtmlEscaped() + u"</p>"_s;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void SafeText::setToolTip(QWidget& widget, const QString& text)
{
    // Assistive tools read the tooltip as the description of a widget that has none of its own, markup
    // and all: they are given the text instead, unless the widget describes itself otherwise.
    const QString description = widget.accessibleDescription();
    if (description.isEmpty() || description == toolTipText(widget.toolTip()))
        widget.setAccessibleDescription(text);
    widget.setToolTip(toolTip(text));
}

QString SafeText::toolTipText(const QString& toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText().replace(QChar::Nbsp, u' ');  // runs of spaces are kept as no-break ones
}

QString SafeText::menuText(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'&', u"&&"_s);
    return escaped;
}

void SafeText::setMenuText(QAction& action, const QString& text)
{
    action.setText(menuText(text));
}

}  // namespace corvalume
