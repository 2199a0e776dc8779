/*
 * Pure functions turn a status notice, or none, into chip and popover content;
 * StatusNoticeChipState keeps one chip's memory: the store's notice, the id it saw expire, and a
 * notice held while inspected. setNotice restarts a single scheduled expiry only when the notice's
 * id changes; when that wait ends for the still-current notice it records the id and calls
 * onChange, after which visibleNotice hides it.
 */
#include "Views/StatusNoticeContent.h"

#include "Support/PlatformWords.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

QString noticeSymbol(StatusNotice::Kind kind)
{
    switch (kind) {
    case StatusNotice::Kind::success:
        return u"checkmark.circle.fill"_s;
    case StatusNotice::Kind::info:
        return u"info.circle"_s;
    case StatusNotice::Kind::error:
        return u"exclamationmark.circle.fill"_s;
    }
    // Reached only for a kind value outside the listed cases.
    return u"info.circle"_s;
}

NoticeTint noticeTint(StatusNotice::Kind kind)
{
    return kind == StatusNotice::Kind::error ? NoticeTint::orange : NoticeTint::accent;
}

std::optional<StatusNotice> visibleNotice(const std::optional<StatusNotice>& inspected,
                                          const std::optional<StatusNotice>& notice,
                                          const std::optional<QUuid>& expiredNoticeID, const QDateTime& now)
{
    // An inspected notice wins even after it expires, so an open popover keeps its content.
    if (inspected)
        return inspected;
    if (!notice)
        return std::nullopt;
    if (notice->id() == expiredNoticeID)
        return std::nullopt;
    if (notice->isExpired(now))
        return std::nullopt;
    return notice;
}

NoticeChipContent noticeChip(const std::optional<StatusNotice>& visible)
{
    NoticeChipContent chip;
    // No visible notice: the on-device badge, with no notice id and no accessible description.
    if (!visible) {
        chip.text = u"ON DEVICE"_s;
        chip.symbol = u"lock.fill"_s;
        chip.toolTip = u"Captures stay on %1 until you copy or export them."_s.arg(words::thisComputer);
        chip.accessibleName = chip.text;
        return chip;
    }
    chip.noticeID = visible->id();
    chip.text = visible->title();
    chip.symbol = noticeSymbol(visible->kind());
    chip.tint = noticeTint(visible->kind());
    chip.toolTip = visible->message() + u" Click for details."_s;
    chip.accessibleName = visible->title() + u": "_s + visible->message();
    chip.accessibleDescription = u"Open notification details"_s;
    return chip;
}

QString NoticeDetailsContent::closeAccessibleName()
{
    return u"Close notification details"_s;
}

QString NoticeDetailsContent::revealText()
{
    return words::showInFileManager.toString();
}

QString NoticeDetailsContent::revealSymbol()
{
    return u"folder"_s;
}

QString NoticeDetailsContent::revealToolTip()
{
    return u"Reveal the exported capture folder in %1."_s.arg(words::fileManager);
}

NoticeDetailsContent noticeDetails(const StatusNotice& notice)
{
    return {notice.title(), noticeSymbol(notice.kind()), noticeTint(notice.kind()), notice.message(),
            notice.revealURL()};
}

double noticeMessageAreaHeight(std::optional<double> measuredTextHeight)
{
    if (!measuredTextHeight)
        return 44;
    // Clamps the measured height: 10 becomes 20, 300 becomes 220, 80 stays 80.
    return std::min(std::max(*measuredTextHeight, 20.0), 220.0);
}

// --- StatusNoticeChipState

StatusNoticeChipState::StatusNoticeChipState(Scheduler& scheduler) : m_scheduler(scheduler) {}

StatusNoticeChipState::~StatusNoticeChipState()
{
    m_expiry.cancel();
}

void StatusNoticeChipState::setNotice(const std::optional<StatusNotice>& notice)
{
    // Ids are compared as optionals, so none to none is no change, and a new copy with the same id
    // keeps the running wait.
    const bool newID = (notice ? std::optional(notice->id()) : std::nullopt)
        != (m_notice ? std::optional(m_notice->id()) : std::nullopt);
    m_notice = notice;
    if (newID)
        restartExpiry();
}

std::optional<StatusNotice> StatusNoticeChipState::visibleNotice() const
{
    return corvalume::visibleNotice(m_inspected, m_notice, m_expiredNoticeID, m_scheduler.wallNow());
}

void StatusNoticeChipState::inspect()
{
    // A snapshot of what is shown; with nothing visible, nothing is inspected.
    m_inspected = visibleNotice();
}

void StatusNoticeChipState::endInspection()
{
    m_inspected.reset();
}

void StatusNoticeChipState::restartExpiry()
{
    m_expiry.cancel();
    m_expiry = {};
    if (!m_notice)
        return;
    const QUuid id = m_notice->id();
    const double remaining = m_notice->remainingDuration(m_scheduler.wallNow());
    // Already past its lifetime, it is marked expired at once, without calling onChange.
    if (remaining <= 0) {
        // Already past its lifetime: it never shows, so nothing visible changes.
        m_expiredNoticeID = id;
        return;
    }
    // Rounded to whole milliseconds, so 2.4996 seconds waits 2500 ms.
    const auto delay = std::chrono::milliseconds(std::llround(remaining * 1000));
    m_expiry = m_scheduler.after(delay, [this, id] {
        // The wait captured the id, so it does nothing if a later notice replaced this one.
        if (!m_notice || m_notice->id() != id)
            return;
        m_expiredNoticeID = id;
        if (onChange)
            onChange();
    });
}

}  // namespace corvalume
