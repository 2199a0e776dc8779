#include "Models/CaptureTab.h"

namespace corvalume {

namespace {

struct Row {
    QStringView title;
    QStringView symbol;
    QStringView copyTitle;
};

// Indexed by CaptureTab::Case.
constexpr std::array<Row, 3> rows{{
    {u"Screenshot", u"photo", u"Copy image"},
    {u"Text", u"text.alignleft", u"Copy text"},
    {u"AX tree", u"list.bullet.indent", u"Copy tree"},
}};

}  // namespace

std::optional<CaptureTab> CaptureTab::fromRawValue(QStringView rawValue)
{
    for (CaptureTab tab : allCases()) {
        if (rows[tab.value()].title == rawValue)
            return tab;
    }
    return std::nullopt;
}

QString CaptureTab::rawValue() const
{
    return rows[m_value].title.toString();
}

QString CaptureTab::symbol() const
{
    return rows[m_value].symbol.toString();
}

QString CaptureTab::copyTitle() const
{
    return rows[m_value].copyTitle.toString();
}

}  // namespace corvalume
