#pragma once

#include <QString>

#include <array>
#include <optional>

namespace corvalume {

// The tabs of a capture's detail page, in the order they are shown. Its raw value is the tab's title.
class CaptureTab {
public:
    enum Case : quint8 { screenshot, text, tree };

    constexpr CaptureTab(Case value) : m_value(value) {}  // NOLINT: implicit by design

    static constexpr std::array<CaptureTab, 3> allCases() { return {screenshot, text, tree}; }
    // Exactly one of the three titles, case-sensitive; anything else gives no tab.
    static std::optional<CaptureTab> fromRawValue(QStringView rawValue);

    constexpr Case value() const { return m_value; }
    // A tab is its own identity.
    constexpr CaptureTab id() const { return *this; }

    QString rawValue() const;  // the tab's title
    QString symbol() const;    // symbol name of the tab's icon
    QString copyTitle() const; // title of the tab's copy action

    friend constexpr bool operator==(CaptureTab, CaptureTab) = default;

private:
    Case m_value;
};

inline size_t qHash(CaptureTab tab, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<uint>(tab.value()), seed);
}

}  // namespace corvalume
