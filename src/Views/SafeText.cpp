#include "Views/SafeText.h"

#include <QAction>
#include <QLabel>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace corvalume {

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
    // Rich text whose content is escaped: Qt shows it as it is, whatever it looks like.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void SafeText::setToolTip(QWidget& widget, const QString& text)
{
    widget.setToolTip(toolTip(text));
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
