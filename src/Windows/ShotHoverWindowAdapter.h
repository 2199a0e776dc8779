#pragma once

#include "Presentation/ShotHoverWindow.h"

#include <QPointer>
#include <QWidget>

namespace corvalume {

// The hover preview's view of a top-level widget window (the notch panel): its frame and screen in the
// layout space, and its moves, resizes, closing and hiding as they happen.
class ShotHoverWindowAdapter final : public ShotHoverWindow {
    Q_OBJECT

public:
    explicit ShotHoverWindowAdapter(QWidget& window, QObject* parent = nullptr);
    ~ShotHoverWindowAdapter() override;

    QWidget* widget() const { return m_window; }

    // ^ShotHoverWindow
    QRectF frame() const override;
    QRectF shownFrame() const override;
    bool isVisible() const override;
    std::optional<QRectF> screenArea() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};

}  // namespace corvalume
