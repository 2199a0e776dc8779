#pragma once

#include "Models/CaptureResult.h"
#include "Presentation/CaptureCardMotion.h"
#include "Presentation/CaptureCardTransition.h"
#include "Presentation/NotchGeometry.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Views/CaptureDragImageView.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>


namespace corvalume {

class CaptureCardSurface;
class CaptureStore;

// One screen as the card sees it, in the y-up screen space.
struct CaptureCardScreen {
    QRectF frame;
    QRectF visibleFrame;
};

// The screens in order, the primary one first, and which of them the notch panel uses.
struct CaptureCardScreens {
    std::vector<CaptureCardScreen> screens;
    std::optional<int> preferred;

    // The notch's screens in order (the primary first) with their visible frames (a missing one: the
    // whole frame); the preferred one is where the notch geometry hangs the panel.
    static CaptureCardScreens from(const std::vector<NotchScreen>& screens, const std::vector<QRectF>& visibleFrames);
};

// What the controller works through besides the store. Tests give fakes; the default constructor of the
// controller builds the real ones.
struct CaptureCardEnvironment {
    std::unique_ptr<CaptureCardSurface> surface;
    std::function<CaptureCardScreens()> screens;
    std::unique_ptr<FrameClock> clock;
    // Runs only while the card moves; the controller owns its frame step.
    std::unique_ptr<FrameTicker> ticker;
    // Where the card vanishes into the notch when the shelf reports no landing frame and does not open:
    // a `size` rectangle centred on the notch, its top edge on the screen's; absent without a screen.
    std::function<std::optional<QRectF>(QSizeF size)> notchFrame;
    // The geometry trace's file, or empty for none. Asked before every line.
    std::function<QString()> tracePath;

    // The real window (translucent when `isCompositing` says a compositor runs; handing the keyboard back
    // through `returnKeyboardFocus` when it hides while holding it; sliding the image of a drag that nobody
    // took back to the card unless `reduceMotion` says so; running the drag of its screenshot through
    // `execDrag`, QDrag::exec when absent), a steady clock, a ticker at the refresh rate of the screen the
    // card is on, the application's screens with the notch's screen preferred, and the trace file that
    // CORVALUME_CARD_GEOMETRY_LOG names.
    static CaptureCardEnvironment standard(CaptureStore& store, std::function<bool()> isCompositing = {},
                                           std::function<void()> returnKeyboardFocus = {},
                                           std::function<bool()> reduceMotion = {}, DragExecution execDrag = {});
};

// The floating capture card: it grows out of the captured window with a flash, shows the live card while
// the capture completes, can be dragged onto the notch or into another application or dismissed with
// Escape, and flies into its slot on the shelf when the store lands it. The store drives it through its
// card hooks (present, dismiss, land); the controller reports back only through store operations.
//
// Every animation runs on display frames and reads the clock; a revision that moves on with every
// cancellation, drag, dismissal and new card makes a replaced animation's frames and completion harmless.
class CaptureCardController final : public QObject {
    Q_OBJECT

public:
    static constexpr QSizeF cardSize{268, 218};
    static constexpr double handOffDuration = 0.14;    // seconds
    static constexpr QSizeF notchLandingSize{28, 18};  // when the card vanishes into the notch

    // The standard environment without a compositor; `reduceMotion` absent: motion is never reduced.
    explicit CaptureCardController(CaptureStore& store, bool presentsWindow = true,
                                   std::function<bool()> reduceMotion = {}, QObject* parent = nullptr);
    CaptureCardController(CaptureStore& store, bool presentsWindow, std::function<bool()> reduceMotion,
                          CaptureCardEnvironment environment, QObject* parent = nullptr);
    ~CaptureCardController() override;

    // Shows `capture` on the card; a second call with the same id (the completed result after the early
    // one) only refreshes the card's content.
    void present(const CaptureResult& capture);
    // Hides the card and forgets its capture.
    void dismiss();
    // Flies the card into the shelf and calls `completion` once on arrival, or at once when the card is
    // hidden without a flight. Never called without a card, during a drag, or when the flight is cut short.
    void landInShelf(std::function<void()> completion);

    // State, for the window's owner and for tests.
    std::optional<QUuid> captureID() const { return m_captureID; }
    const QString& phase() const { return m_phase; }
    bool isDragging() const { return m_isDragging; }
    QRectF previewFrame() const { return m_previewFrame; }
    CaptureCardSurface& surface() { return *m_surface; }

private:
    void beginDrag(const QUuid& id);
    void endDrag(const QUuid& id, bool accepted);
    void showLivePreview();
    void animate(double duration, CaptureCardTransition::Style style,
                 std::function<CaptureCardMotion::Sample(double)> sample, std::function<void()> completion);
    void step();
    void apply(const CaptureCardMotion::Sample& sample);
    void cancelAnimation();
    void trace(QStringView label);
    void arrive(const QUuid& id, const std::function<void()>& completion, const QRectF& target);
    std::optional<QRectF> entranceSource(const CaptureResult& capture, const CaptureCardScreen& screen,
                                         double mainDisplayTop, bool hasScreenshot) const;

    QPointer<CaptureStore> m_store;
    const bool m_presentsWindow;
    std::function<bool()> m_reduceMotion;
    std::unique_ptr<CaptureCardSurface> m_surface;
    CaptureCardEnvironment m_environment;

    // The running animation; a frame of an older revision does nothing.
    struct Animation {
        qint64 revision = 0;
        double start = 0;
        double duration = 0;
        std::function<CaptureCardMotion::Sample(double)> sample;
        std::function<void()> completion;
    };

    std::optional<QUuid> m_captureID;
    qint64 m_animationRevision = 0;
    std::shared_ptr<const Animation> m_animation;
    bool m_isDragging = false;
    bool m_isHandingOff = false;
    QRectF m_previewFrame;
    QString m_phase = QStringLiteral("idle");
};

}  // namespace corvalume
