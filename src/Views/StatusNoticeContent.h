#pragma once

#include "Models/StatusNotice.h"
#include "Support/Scheduler.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace corvalume {

// What the status-notice chip in the notch header and its details popover show, as plain functions, and
// the chip's own memory of which notice it hid and which one is being inspected.

enum class NoticeTint { accent, orange };

// The symbol and tint of a notice's kind, shared by the chip and the popover's title.
QString noticeSymbol(StatusNotice::Kind kind);
NoticeTint noticeTint(StatusNotice::Kind kind);

// The notice the chip shows at `now`: the inspected one while its popover is open, else the store's notice
// unless this chip already saw it expire or its lifetime has run out.
std::optional<StatusNotice> visibleNotice(const std::optional<StatusNotice>& inspected,
                                          const std::optional<StatusNotice>& notice,
                                          const std::optional<QUuid>& expiredNoticeID, const QDateTime& now);

// The chip: a notice's title, or the on-device badge when there is none.
struct NoticeChipContent {
    std::optional<QUuid> noticeID;  // absent: the badge
    QString text;
    QString symbol;
    NoticeTint tint = NoticeTint::accent;
    QString toolTip;
    QString accessibleName;
    QString accessibleDescription;  // empty: none
};

NoticeChipContent noticeChip(const std::optional<StatusNotice>& visible);

// The details popover of one notice.
struct NoticeDetailsContent {
    QString title;
    QString symbol;
    NoticeTint tint = NoticeTint::accent;
    QString message;
    std::optional<QUrl> revealURL;  // present: the reveal row shows

    static QString closeAccessibleName();
    static QString revealText();
    static QString revealSymbol();
    static QString revealToolTip();
};

NoticeDetailsContent noticeDetails(const StatusNotice& notice);

// Height of the popover's message area for the message text's measured height: at least 20, at most 220
// (the text scrolls beyond), and 44 before the first measurement.
double noticeMessageAreaHeight(std::optional<double> measuredTextHeight);

// The chip's state across the store's updates: the notice whose lifetime ran out while the chip showed it,
// and the notice being inspected. Each notice gets one wait for the end of its lifetime on the scheduler;
// a new notice (a new id) or the chip's end cancels it. Never changes the store's notice. Main thread only.
class StatusNoticeChipState {
public:
    explicit StatusNoticeChipState(Scheduler& scheduler);
    ~StatusNoticeChipState();
    StatusNoticeChipState(const StatusNoticeChipState&) = delete;
    StatusNoticeChipState& operator=(const StatusNoticeChipState&) = delete;

    // The store's current notice, given on every update of it.
    void setNotice(const std::optional<StatusNotice>& notice);
    const std::optional<StatusNotice>& notice() const { return m_notice; }

    std::optional<StatusNotice> visibleNotice() const;
    const std::optional<StatusNotice>& inspectedNotice() const { return m_inspected; }

    // The chip was clicked: its visible notice is inspected until endInspection(). Nothing on the badge.
    void inspect();
    void endInspection();

    // Called after the state changed by itself (a lifetime ran out).
    std::function<void()> onChange;

private:
    void restartExpiry();

    Scheduler& m_scheduler;
    std::optional<StatusNotice> m_notice;
    std::optional<QUuid> m_expiredNoticeID;  // never cleared: a later notice never has this id
    std::optional<StatusNotice> m_inspected;
    TaskHandle m_expiry;
};

}  // namespace corvalume
