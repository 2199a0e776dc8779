#pragma once

#include "Views/AccessibleControl.h"

#include <QAbstractButton>
#include <QWidget>

namespace corvalume {

class CaptureStore;
class FrameClock;
class FrameTicker;
class MotionPreference;
class NotchPresentation;
class NotchStripView;
class PhotographerMascotView;

// Everything the notch panel draws: the black notch-shaped surface, the collapsed strip (mascot, the gap
// as wide as the notch, the status dot or capture spinner) and, under it, the expanded layer with the
// current page. Every size, opacity and offset follows from the presentation's progress and size and from
// the store, so the morph follows the panel's spring frame by frame; only the mascot and the spinner move
// by themselves, on `ticker`, and only while they move.
class NotchRootView : public QWidget {
    Q_OBJECT

public:
    NotchRootView(CaptureStore& store, NotchPresentation& presentation, FrameClock& clock, FrameTicker& ticker,
                  MotionPreference& motion, QWidget* parent = nullptr);
    ~NotchRootView() override;

    // The page shown in the expanded layer; the view takes it over and deletes the one before.
    void setExpandedContent(QWidget* content);
    QWidget* expandedContent() const { return m_content; }

    QWidget* expandedLayer() const { return m_layer; }
    NotchStripView* strip() const { return m_strip; }
    PhotographerMascotView* mascot() const { return m_mascot; }
    bool isHoveringMascot() const { return m_isHoveringMascot; }
    double expandedLayerOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class NotchStripView;

    void relayout();
    void refreshStrip();
    void setHoveringMascot(bool hovering);
    void updateTicker();
    void frame();
    QRectF surfaceRect() const;

    CaptureStore& m_store;
    NotchPresentation& m_presentation;
    FrameClock& m_clock;
    FrameTicker& m_ticker;
    QWidget* m_layer = nullptr;
    QWidget* m_content = nullptr;
    NotchStripView* m_strip = nullptr;
    PhotographerMascotView* m_mascot = nullptr;
    QWidget* m_grabber = nullptr;
    bool m_isHoveringMascot = false;
};

// The strip that flanks the notch: a button whose click toggles the panel, anywhere on it, the gap
// included; hovering anywhere on it is the mascot's hover. It paints the status dot or the capture
// spinner in its right wing.
class NotchStripView : public QAbstractButton, public AccessibleControl {
    Q_OBJECT

public:
    NotchStripView(NotchRootView& root, CaptureStore& store, FrameClock& clock);

    // What the right wing shows.
    bool showsSpinner() const;
    bool dotIsAccent() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    NotchRootView& m_root;
    CaptureStore& m_store;
    FrameClock& m_clock;
};

}  // namespace corvalume
