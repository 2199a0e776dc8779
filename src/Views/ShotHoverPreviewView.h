#pragma once

#include "Models/CaptureResult.h"
#include "Presentation/ShotHoverPreviewContent.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace corvalume {

// The card beside a hovered shelf thumbnail: where the shot came from, its screenshot (or an excerpt of
// its text), when it was taken, what context it carries and what Ctrl+C and a click do. Passive: built
// for one shot and its hints, takes no pointer input. The screenshot comes already decoded at card size
// (absent while it is decoding: the area stays dark until the card is made again with the picture, or
// without it when it did not decode); the application's icon is looked up once, here.
class ShotHoverPreviewView final : public QWidget {
public:
    static constexpr QSize size{320, 264};
    static constexpr qreal cornerRadius = 16;

    // `screenshot`: none when the shot has no decodable screenshot; a null image while it is decoding.
    ShotHoverPreviewView(const CaptureResult& capture, std::optional<QImage> screenshot, bool canCopy,
                         const QString& copyLabel, const QString& clickLabel, QWidget* parent = nullptr);

    const ShotHoverPreviewContent& content() const { return m_content; }
    // The picture the card was made with: none without one, a null image while it is decoding.
    const std::optional<QImage>& screenshot() const { return m_screenshot; }
    // The application's icon at the slot's size; null when the theme has none (the symbol stands in).
    const QPixmap& appIcon() const { return m_appIcon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShotHoverPreviewContent m_content;
    std::optional<QImage> m_screenshot;
    QPixmap m_appIcon;
};

}  // namespace corvalume
