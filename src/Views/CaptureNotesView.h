#pragma once

#include "Views/Popover.h"

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace corvalume {

class CaptureStore;
class GlobalInputMonitor;

// The orange badge of a shot that carries capture notes: the count, and on a press a popover below it
// that lists every note. The popover holds off auto-collapse while it is open and closes when the panel
// collapses or on a press outside it anywhere on the desktop (seen through `watchPresses`, a new watch
// for each popover; none: in this application only); expanding again never reopens it.
class CaptureNotesView final : public QAbstractButton {
    Q_OBJECT

public:
    CaptureNotesView(const QStringList& notes, CaptureStore& store,
                     std::function<std::unique_ptr<GlobalInputMonitor>()> watchPresses = {}, QWidget* parent = nullptr);
    ~CaptureNotesView() override;

    const QStringList& notes() const { return m_notes; }
    // New notes for the same capture; an open popover shows them the next time it opens.
    void setNotes(const QStringList& notes);
    bool isShowingDetails() const { return m_popover != nullptr; }
    Popover* popover() const { return m_popover; }
    void showDetails();
    void hideDetails();

    // The popover's content, made alone so that the gallery and tests can look at it.
    static QWidget* makeDetails(const QStringList& notes, std::function<void()> close, QWidget* parent = nullptr);

    static constexpr int height = 24;
    static constexpr int horizontalPadding = 6;
    static constexpr int detailsWidth = 390;

    // ^QWidget
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_notes;
    QPointer<CaptureStore> m_store;
    std::function<std::unique_ptr<GlobalInputMonitor>()> m_watchPresses;
    QPointer<Popover> m_popover;
};

}  // namespace corvalume
