/*
 * Keeps each tab's title, icon symbol and copy-action title in a constant table indexed by Case.
 * The title doubles as the raw value, so "AX tree" gives tree while "ax tree" gives nothing.
 */
#include "Models/CaptureTab.h"

namespace corvalume {

namespace {

struct TabRow {
    QStringView title;
    QStringView symbol;
    QStringView copyTitle;
};

// Indexed by CaptureTab::Case.
constexpr std::array<TabRow, 3> tabRows{{
    {u"Screenshot", u"photo", u"Copy image"},
    {u"Text", u"text.alignleft", u"Copy text"},
    {u"AX tree", u"list.bullet.indent", u"Copy tree"},
}};

}  // namespace

std::optional<CaptureTab> CaptureTab::fromRawValue(QStringView rawValue)
{
    // Checks the three tabs in display order; the first whose title matches exactly wins.
    for (CaptureTab tab : allCases()) {
        if (tabRows[tab.value()].title == rawValue)
            return tab;
    }
    return std::nullopt;
}

QString CaptureTab::rawValue() const
{
    return tabRows[m_value].title.toString();
}

QString CaptureTab::symbol() const
{
    return tabRows[m_value].symbol.toString();
}

QString CaptureTab::copyTitle() const
{
    return tabRows[m_value].copyTitle.toString();
}

}  // namespace corvalume
