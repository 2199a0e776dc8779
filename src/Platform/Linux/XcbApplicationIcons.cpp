#include "Platform/Linux/XcbApplicationIcons.h"

#include "Platform/Linux/XcbWindowProperties.h"

#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QSysInfo>

#include <xcb/xcb.h>

#include <algorithm>

namespace corvalume {

namespace {

// Icons larger than this on a side are not icons; reading one would cost megabytes.
constexpr quint32 largestIcon = 1024;
// A _NET_WM_ICON value holds a few sizes of at most that many pixels.
constexpr quint32 netWmIconWords = 4 * 1024 * 1024 / 4;
// WM_HINTS: flags, input, initial state, icon pixmap, icon window, icon x, icon y, icon mask, window group.
constexpr quint32 iconPixmapHint = 1u << 2;
constexpr quint32 iconMaskHint = 1u << 5;
constexpr size_t hintsWords = 9;

QImage fitted(QImage image, int side)
{
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Icon names are file names in the theme's folders: letters, digits and a few marks, never a separator
// and never a name that climbs out of the folder.
bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'.') || name.size() > 255)
        return false;
    for (const QChar c : name) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'-' || c == u'_' || c == u'+';
        if (!allowed)
            return false;
    }
    return true;
}

}  // namespace

XcbApplicationIcons::XcbApplicationIcons(const QByteArray& display, std::shared_ptr<XdgDesktopEntries> entries)
    : m_x(display), m_entries(std::move(entries))
{
    if (!m_x.isValid())
        return;
    // Interned now, so that windowIcon() only reads the connection's table from its thread.
    m_netWmIcon = m_x.atom("_NET_WM_ICON");
    const xcb_setup_t* setup = xcb_get_setup(m_x.get());
    m_lsbImages = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    m_lsbBitmaps = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        m_formats.insert(it.data->depth, PixmapFormat{it.data->bits_per_pixel, false});
    auto screen = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < m_x.screenNumber() && screen.rem; ++i)
        xcb_screen_next(&screen);
    if (!screen.rem)
        return;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
            const xcb_visualtype_t& v = *visual.data;
            if (v._class == XCB_VISUAL_CLASS_TRUE_COLOR && v.red_mask == 0xFF0000 && v.green_mask == 0xFF00
                && v.blue_mask == 0xFF && m_formats.contains(depth.data->depth))
                m_formats[depth.data->depth].standardColours = true;
        }
    }
}

QImage XcbApplicationIcons::windowIcon(quint32 windowId)
{
    if (!m_x.isValid())
        return {};
    // Both asked at once; the hints are read only when the window has no icon of its own.
    XcbPropertyRequest netIcon(m_x, windowId, m_netWmIcon, XCB_ATOM_CARDINAL, netWmIconWords);
    XcbPropertyRequest hints(m_x, windowId, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, hintsWords);
    if (QImage icon = fromNetWmIcon(netIcon.values()); !icon.isNull())
        return icon;
    return fromHints(hints.values());
}

QImage XcbApplicationIcons::fromNetWmIcon(const std::vector<quint32>& values, int side)
{
    const quint32* best = nullptr;
    quint32 bestWidth = 0, bestHeight = 0;
    for (size_t at = 0; at + 2 <= values.size();) {
        const quint32 width = values[at], height = values[at + 1];
        if (width == 0 || height == 0 || width > largestIcon || height > largestIcon
            || size_t(width) * height > values.size() - at - 2)
            break;  // what follows is not an icon either
        const quint32 larger = std::max(width, height);
        const quint32 bestLarger = std::max(bestWidth, bestHeight);
        const bool covers = larger >= quint32(side), bestCovers = bestLarger >= quint32(side);
        if (!best || (covers && (!bestCovers || larger < bestLarger)) || (!covers && !bestCovers && larger > bestLarger)) {
            best = values.data() + at + 2;
            bestWidth = width;
            bestHeight = height;
        }
        at += 2 + size_t(width) * height;
    }
    if (!best)
        return {};
    QImage image(int(bestWidth), int(bestHeight), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(best + size_t(y) * bestWidth, bestWidth, reinterpret_cast<quint32*>(image.scanLine(y)));
    return fitted(image, side);
}

QImage XcbApplicationIcons::fromHints(const std::vector<quint32>& hints)
{
    if (hints.size() < hintsWords || !(hints[0] & iconPixmapHint) || hints[3] == 0)
        return {};
    std::optional<QImage> icon = readPixmap(hints[3]);
    if (!icon)
        return {};
    QImage image = icon->convertToFormat(QImage::Format_ARGB32);
    if (hints[0] & iconMaskHint && hints[7] != 0) {
        // A bitmap: its set bits are the icon's shape; where it does not reach, nothing is shown.
        const std::optional<QImage> mask = readPixmap(hints[7]);
        if (mask && mask->depth() == 1) {
            for (int y = 0; y < image.height(); ++y) {
                auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const bool shown = x < mask->width() && y < mask->height() && mask->pixelIndex(x, y) == 1;
                    if (!shown)
                        row[x] = 0;
                }
            }
        }
    }
    return fitted(image, maximumSide);
}

std::optional<QImage> XcbApplicationIcons::readPixmap(quint32 pixmap)
{
    xcb_connection_t* c = m_x.get();
    const auto geometry = xcbAnswer(c, xcb_get_geometry_reply, xcb_get_geometry(c, pixmap));
    if (!geometry || geometry->width == 0 || geometry->height == 0 || geometry->width > largestIcon
        || geometry->height > largestIcon)
        return std::nullopt;
    const int depth = geometry->depth;
    const PixmapFormat format = m_formats.value(depth);
    const bool bitmap = depth == 1 && format.bitsPerPixel == 1 && m_lsbImages == m_lsbBitmaps;
    const bool colour = (depth == 24 || depth == 32) && format.bitsPerPixel == 32 && format.standardColours
        && m_lsbImages && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (!bitmap && !colour)
        return std::nullopt;
    const int width = geometry->width, height = geometry->height;
    const auto reply = xcbAnswer(c, xcb_get_image_reply,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, uint16_t(width),
                                              uint16_t(height), ~0u));
    if (!reply)
        return std::nullopt;
    const uchar* data = xcb_get_image_data(reply.get());
    const qsizetype stride = xcb_get_image_data_length(reply.get()) / height;

    if (bitmap) {
        if (stride < (width + 7) / 8)
            return std::nullopt;
        // Set bits are the foreground, shown black; the rest white.
        QImage image(width, height, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        for (int y = 0; y < height; ++y) {
            const uchar* row = data + y * stride;
            for (int x = 0; x < width; ++x) {
                const uchar byte = row[x / 8];
                const bool set = m_lsbBitmaps ? (byte >> (x % 8)) & 1 : (byte >> (7 - x % 8)) & 1;
                image.setPixel(x, y, set ? 1 : 0);
            }
        }
        return image;
    }
    if (stride < qsizetype(width) * 4)
        return std::nullopt;
    QImage image(width, height, depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const quint32*>(data + y * stride);
        auto* target = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            target[x] = depth == 32 ? source[x] : source[x] | 0xFF000000u;
    }
    return image;
}

QImage XcbApplicationIcons::desktopEntryIcon(const QString& bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return {};
    const std::optional<XdgDesktopEntries::Entry> entry = m_entries->entryFor(QString(), bundleIdentifier);
    if (!entry)
        return {};
    // A name is looked up in the theme's folders, so it must stay a name; a path must be a file.
    const QFileInfo file(entry->icon);
    const bool usable = file.isAbsolute() ? file.isFile() : isPlainName(entry->icon);
    const QIcon icon = usable ? QIcon::fromTheme(entry->icon) : QIcon();
    if (icon.isNull())
        return {};
    const QImage image = icon.pixmap(QSize(maximumSide, maximumSide), 1.0).toImage();
    return image.isNull() ? QImage() : fitted(image, maximumSide);
}

}  // namespace corvalume
