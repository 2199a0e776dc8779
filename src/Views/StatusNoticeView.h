#pragma once

#include "Support/EasedValue.h"
#include "Views/NotchViewEnvironment.h"
#include "Views/StatusNoticeContent.h"

#include <QAbstractButton>
#include <QPointer>

#include <memory>

namespace corvalume {

class CaptureStore;
class FileRevealer;
class Popover;

// The fixed capsule in the notch header: the store's status notice while it lives, else the on-device
// badge. A click on a notice opens its details in a popover (the full message as selectable plain text,
// and for an exported folder a button that shows it in the file manager); while the popover is open the
// chip keeps that notice and the notch does not collapse by itself. A change of the shown notice
// cross-fades, at once under Reduce Motion.
class StatusNoticeView final : public QAbstractButton {
    Q_OBJECT

public:
    StatusNoticeView(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent = nullptr);
    ~StatusNoticeView() override;

    static constexpr int width = 116;
    static constexpr int height = 22;
    static constexpr double crossFadeDuration = 0.16;

    const StatusNoticeChipState& state() const { return m_state; }
    // What the chip shows now.
    const NoticeChipContent& content() const { return m_content; }
    // The details popover while it is open, else null.
    Popover* detailsPopover() const;
    // What a click does: inspects the shown notice in its popover (nothing on the badge).
    void openDetails();
    // Opacity of the current content during a cross-fade (1 when settled).
    double fadeProgress() const;

    static QColor tintColour(NoticeTint tint);
    // The content of a notice's details popover; `dismiss` is its close button's action.
    static QWidget* makeDetails(const StatusNotice& notice, FileRevealer& revealer, std::function<void()> dismiss);

    // ^QWidget
    QSize sizeHint() const override { return {width, height}; }

protected:
    // ^QAbstractButton
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void refresh();
    void frame();
    void paintChip(QPainter& painter, const NoticeChipContent& content, double opacity) const;

    CaptureStore& m_store;
    NotchViewEnvironment m_environment;
    StatusNoticeChipState m_state;
    NoticeChipContent m_content;
    std::optional<NoticeChipContent> m_previous;  // fading out
    EasedValue m_fade{1.0, crossFadeDuration, TimingCurve::easeInOut()};
    std::unique_ptr<FrameTicker> m_ticker;
    QPointer<Popover> m_popover;
};

}  // namespace corvalume
