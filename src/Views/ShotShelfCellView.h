#pragma once

#include "Presentation/ShotHoverAnchor.h"
#include "Presentation/ShotShelfContent.h"
#include "Support/EasedValue.h"
#include "Views/AccessibleControl.h"
#include "Views/CachedPicture.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

namespace corvalume {

class ShelfLandingTargetView;
class ShotShelfView;

// The thumbnail of a cell: 70 × 36 with a 1-point margin, drawn from the shelf's decoded picture.
// Its picture is kept between paints and drawn again only when its look changes. For assistive tools a
// button, selected while its shot is marked, whose value says its place in a selection.
class ShotShelfThumbnailButton final : public QAbstractButton, public AccessibleControl {
    Q_OBJECT

public:
    explicit ShotShelfThumbnailButton(QWidget* parent);

    // Everything the picture shows.
    struct Look {
        qint64 picture = 0;  // the decoded thumbnail's cache key; 0 without one
        QString name;
        ShelfThumbnailStyle style;
        std::optional<int> selectionNumber;
        double hover = 0;
        double incoming = 0;
        bool operator==(const Look&) const = default;
    };

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPicture(QPainter& painter, const Look& look, const QImage& thumbnail) const;

    CachedPicture<Look> m_picture;
};

// The small remove control in a cell's top-right corner.
class ShotShelfRemoveButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ShotShelfRemoveButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    CachedPicture<bool> m_picture;  // one look
};

// One shot of the shelf's row: its thumbnail button, its remove control, the hover anchor behind it and,
// while it is the incoming thumbnail, the landing target for the card's flight. For assistive tools a
// container of the two buttons.
class ShotShelfCellView final : public QWidget, public AccessibleControl, public ShotHoverAnchorHost {
    Q_OBJECT

public:
    static constexpr QSize size{72, 38};
    static constexpr QRect picture{1, 1, 70, 36};

    ShotShelfCellView(ShotShelfView& shelf, QWidget* parent);
    ~ShotShelfCellView() override;

    void setCell(const ShotShelfCell& cell);
    const ShotShelfCell& cell() const { return m_cell; }
    ShelfThumbnailStyle style() const;
    double hoverLevel() const;     // 0..1, eased
    double incomingLevel() const;  // 0..1, eased
    bool isAnimating() const;

    ShotShelfThumbnailButton* thumbnailButton() const { return m_thumbnail; }
    ShotShelfRemoveButton* removeButton() const { return m_remove; }
    ShotHoverAnchor& anchor() const { return *m_anchor; }
    ShotShelfView& shelf() const { return m_shelf; }
    // The end of a landing card's flight, over the picture while this cell is incoming.
    ShelfLandingTargetView* landingTarget() const { return m_landingTarget; }

    // ^ShotHoverAnchorHost
    ShotHoverWindow* hoverWindow() const override;
    QRect boundsInWindow() const override;
    QRectF boundsOnScreen() const override;
    bool isPointerInside() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    ShotShelfView& m_shelf;
    ShotShelfCell m_cell;
    bool m_configured = false;
    ShotShelfThumbnailButton* m_thumbnail = nullptr;
    ShotShelfRemoveButton* m_remove = nullptr;
    std::unique_ptr<ShotHoverAnchor> m_anchor;
    ShelfLandingTargetView* m_landingTarget = nullptr;
    EasedValue m_hover{0, 0.14};
    EasedValue m_incoming{0, 0.14};
};

}  // namespace corvalume
