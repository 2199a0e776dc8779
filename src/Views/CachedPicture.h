#pragma once

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QTransform>

#include <cmath>
#include <optional>

namespace corvalume {

// A view's picture kept between paints. Anti-aliased rounded shapes, clipping, gradients and text cost far
// more than copying their pixels, so the picture is painted again only when what it shows (its `Key`), its
// size or the device's scale changes; otherwise its pixels are copied 1:1. A painter that rotates or shears
// paints directly.
template <typename Key>
class CachedPicture {
public:
    // Paints a picture of logical `size` at the painter's origin, through `paint` (called with a painter
    // whose origin is the picture's top left) when the cache does not hold `key` at this size and scale.
    template <typename Paint>
    void draw(QPainter& painter, QSize size, const Key& key, Paint&& paint)
    {
        const QTransform& device = painter.deviceTransform();
        if (device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0) {
            paint(painter);
            return;
        }
        const qreal scale = device.m11();
        if (m_image.isNull() || m_key != key || m_size != size || m_scale != scale) {
            m_image = QImage(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
                             QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(scale);
            m_image.fill(Qt::transparent);
            QPainter picture(&m_image);
            paint(picture);
            picture.end();
            m_key = key;
            m_size = size;
            m_scale = scale;
        }
        painter.drawImage(QPointF(0, 0), m_image);
    }

    void clear()
    {
        m_image = {};
        m_key.reset();
    }

private:
    QImage m_image;
    std::optional<Key> m_key;
    QSize m_size;
    qreal m_scale = 0;
};

}  // namespace corvalume
