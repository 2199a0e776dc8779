#pragma once

#include "Presentation/ShotShelfContent.h"
#include "Support/EasedValue.h"
#include "Views/AccessibleControl.h"
#include "Views/CachedPicture.h"
#include "Views/NotchViewEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>


class QAbstractButton;
class QKeyEvent;
class QScrollArea;

namespace corvalume {

class CaptureStore;
class FrameTicker;
class ShelfThumbnailImages;
class ShotHoverPreviewController;
class ShotHoverWindow;
struct ShotShelfAction;
class ShotShelfCellView;


// The shot shelf: a 64-high strip with a header and one row of thumbnails of the session's shots, newest
// first (or, while a capture lands, its dimmed incoming thumbnail first), or a drop prompt when the shelf
// is empty or something is dragged over the panel. Clicks open a shot or, with Ctrl or Shift, select;
// Ctrl+A and Ctrl+C act on the selection while the panel has the keyboard; resting the pointer on a
// thumbnail shows its preview card below the panel and lets Ctrl+C copy it from any application.
// Every change is one store operation; thumbnails are keyed by capture id, so a shot keeps its cell and
// picture while it stays on the shelf. The pictures' cache and the preview come from the environment.
class ShotShelfView final : public QWidget, public AccessibleControl {
    Q_OBJECT

public:
    static constexpr int height = 64;
    static constexpr double targetedDuration = 0.15;
    static constexpr double thumbnailDuration = 0.14;

    ShotShelfView(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent = nullptr);
    ~ShotShelfView() override;

    // The keyboard's modifiers at the moment of a click; by default those of the input event being handled.
    void setModifierSource(std::function<Qt::KeyboardModifiers()> source) { m_modifiers = std::move(source); }

    const ShotShelfContent& content() const { return m_content; }
    const std::optional<QUuid>& hoveredID() const { return m_hoveredID; }
    ShotHoverPreviewController& hoverPreview() const { return m_environment.shelfHover.controller; }
    ShelfThumbnailImages& images() const { return m_environment.shelfHover.images; }
    // The cell of a displayed shot; null when it is not displayed.
    ShotShelfCellView* cell(const QUuid& id) const;
    // The cells in row order.
    std::vector<ShotShelfCellView*> cells() const;
    QScrollArea* row() const { return m_row; }
    const std::vector<QAbstractButton*>& headerButtons() const { return m_headerButtons; }

    // Closes the preview and clears the hover: before every action of the shelf and whenever the shelf
    // changes under the pointer. With `recheckPointer` the anchor under a resting pointer hovers again.
    void dismissPreview(bool recheckPointer = false);

    // Used by the cells.
    CaptureStore& store() const { return m_store; }
    const NotchViewEnvironment& environment() const { return m_environment; }
    ShotHoverWindow* hoverWindow() const;
    void thumbnailClicked(const QUuid& id);
    void removeClicked(const QUuid& id);
    void hoverChanged(const QUuid& id, bool hovering);
    bool copyShot(const QUuid& id, bool isIncoming);
    double animationNow() const;
    bool reduceMotion() const;
    void animate();

    // ^QWidget
    QSize sizeHint() const override { return {440, height}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void apply();
    void applyCells();
    void layoutHeader();
    void runAction(const ShotShelfAction& action);
    bool handleKey(QObject* watched, QKeyEvent* event);
    void attachToWindow();
    void step();

    CaptureStore& m_store;
    NotchViewEnvironment m_environment;
    std::function<Qt::KeyboardModifiers()> m_modifiers;

    ShotShelfContent m_content;
    bool m_hasContent = false;
    std::optional<QUuid> m_hoveredID;
    std::optional<QUuid> m_firstID;

    QPointer<QWidget> m_attachedWindow;
    std::unique_ptr<ShotHoverWindow> m_hoverWindow;
    bool m_keysInstalled = false;
    // The key press judged last, and where it has climbed to.
    struct Judged {
        const QKeyEvent* event = nullptr;
        QPointer<QWidget> receiver;
        quint64 timestamp = 0;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        bool isAutoRepeat = false;
        bool consumed = false;
    };
    Judged m_lastKeyPress;

    QScrollArea* m_row = nullptr;
    QWidget* m_strip = nullptr;
    std::map<QUuid, ShotShelfCellView*> m_cells;
    std::vector<QAbstractButton*> m_headerButtons;

    std::unique_ptr<FrameTicker> m_ticker;
    EasedValue m_targeted{0, targetedDuration};
    CachedPicture<double> m_container;  // keyed by the drop highlight's level
};

}  // namespace corvalume
