#pragma once

#include "Models/CaptureResult.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace corvalume {

class CaptureDragImageView;
class CaptureStore;

// The live content of the floating capture card, 268 × 218: which application and window were captured,
// the screenshot (the capture is dragged from there), whether the capture is still being read, and two
// actions, dismiss the capture or put it on the shelf now. It follows the store's capturing state; what
// it shows is computed by CaptureCardContent.
class CaptureCardView final : public QWidget {
public:
    static constexpr QSize cardSize{268, 218};

    explicit CaptureCardView(CaptureStore& store, QWidget* parent = nullptr);

    // The capture to show with its decoded screenshot; the drag callbacks go to the screenshot area.
    void setCapture(const CaptureResult& capture, const QImage& screenshot, std::function<void()> onDragBegan,
                    std::function<void(bool accepted)> onDragEnded);
    const std::optional<CaptureResult>& capture() const { return m_capture; }

    CaptureDragImageView& dragView() { return *m_dragView; }
    QAbstractButton& closeButton() { return *m_closeButton; }
    QAbstractButton& addButton() { return *m_addButton; }
    const QLabel& windowLine() const { return *m_windowLine; }
    const QLabel& statusText() const { return *m_statusText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<CaptureStore> m_store;
    std::optional<CaptureResult> m_capture;
    std::optional<QUuid> m_iconFor;  // the capture whose icon is shown
    QLabel* m_icon = nullptr;
    QLabel* m_appName = nullptr;
    QLabel* m_windowLine = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    QWidget* m_area = nullptr;
    CaptureDragImageView* m_dragView = nullptr;
    QWidget* m_placeholder = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_statusSymbol = nullptr;
    QLabel* m_statusText = nullptr;
    QAbstractButton* m_addButton = nullptr;
};

}  // namespace corvalume
