/*
 * Builds the gallery's shared pieces. GalleryContext creates one CaptureStore over its fake
 * services and one set of notch view parts, each on first request, and makes fixture captures that
 * carry a painted PNG screenshot, accessibility text and a two-node tree. Gallery keeps every
 * registered GalleryState in a function-local static that registrars fill during static
 * initialisation, and states() returns a copy sorted by name. PageHolder places a view inside the
 * panel's insets. addPainting wraps a painting function in a PaintingWidget so it can be
 * registered like any other state.
 */
#include "Gallery/Gallery.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalume::gallery {

namespace {

// A painted stand-in for a window screenshot: title bar, sidebar and lines of "text".
QByteArray screenshotPng(const QSize& size, const QString& title)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(52, 73, 94));
    sky.setColorAt(1, QColor(30, 39, 46));
    painter.fillRect(image.rect(), sky);
    // The bar is one eighteenth of the image height, but at least 8: a height of 900 gives 50, and
    // 760 gives 42.
    const int bar = std::max(8, size.height() / 18);
    painter.fillRect(0, 0, size.width(), bar, QColor(236, 236, 236));
    painter.setPen(QColor(60, 60, 60));
    QFont font = painter.font();
    // The title text is 60% of the bar and at least 6 px, so a 50 bar gives 30 px.
    font.setPixelSize(std::max(6, bar * 6 / 10));
    painter.setFont(font);
    painter.drawText(QRect(0, 0, size.width(), bar), Qt::AlignCenter, title);
    painter.fillRect(0, bar, size.width() / 5, size.height() - bar, QColor(44, 62, 80));
    painter.setPen(Qt::NoPen);
    for (int y = bar * 2; y < size.height() - bar; y += bar) {
        // Each line spans 60% to 99% of three fifths of the width, because (y * 37) % 40 runs from
        // 0 to 39. Example: at width 1440 and y = 100, 3700 % 40 = 20, so the line is 864 × 80% =
        // 691 wide.
        const int width = (size.width() * 3 / 5) * (60 + (y * 37) % 40) / 100;
        painter.setBrush(QColor(220, 226, 230, 160));
        painter.drawRoundedRect(size.width() / 5 + bar, y, width, bar / 3 + 1, 2, 2);
    }
    // end() finishes painting before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

GalleryContext::GalleryContext() = default;
GalleryContext::~GalleryContext() = default;

CaptureStore& GalleryContext::store()
{
    if (!m_store)
        m_store = std::make_unique<CaptureStore>(services());
    return *m_store;
}

void GalleryContext::putOnShelf(const CaptureResult& capture)
{
    FakeStoreServices::putOnShelf(store(), capture);
}

NotchViewEnvironment GalleryContext::environment()
{
    // The parts are built on the first call from the context's scheduler, clock, Reduce Motion and
    // file revealer; the ticker is not passed.
    if (!m_viewParts)
        m_viewParts = std::make_unique<NotchViewPartsOnFakes>(scheduler, clock, motion, fileRevealer);
    return m_viewParts->environment();
}

CaptureResult GalleryContext::capture(const QString& appName, const QString& windowTitle, const QSize& screenshotSize)
{
    CaptureResult capture;
    capture.appName = appName;
    // The name is lowercased with its spaces removed, so "Dropped image" gives
    // "org.example.droppedimage".
    capture.bundleIdentifier = u"org.example."_s + appName.toLower().remove(u' ');
    capture.windowTitle = windowTitle;
    if (!screenshotSize.isEmpty())
        capture.pngData = screenshotPng(screenshotSize, windowTitle);
    capture.accessibilityText = windowTitle + u"\nOpen\nSave\nThe quick brown fox jumps over the lazy dog."_s;
    AXNode button;
    button.id = 2;
    button.role = u"AXButton"_s;
    button.title = u"Save"_s;
    AXNode window;
    window.id = 1;
    window.role = u"AXWindow"_s;
    window.title = windowTitle;
    window.children.push_back(button);
    capture.axTree.push_back(window);
    return capture;
}

PageHolder::PageHolder(QWidget* content, std::function<void()> afterShow, bool fillHeight)
    : m_afterShow(std::move(afterShow))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->addWidget(content);
    // A stretch below the content pushes it to the top, but only when the content neither fills
    // the height nor is a scroll area.
    if (!fillHeight && !qobject_cast<QScrollArea*>(content))
        column->addStretch(1);
}

void PageHolder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The layout is activated first so the content already has its geometry when afterShow scrolls
    // or presses keys.
    layout()->activate();
    if (m_afterShow)
        m_afterShow();
}

Gallery& Gallery::instance()
{
    // A function-local static is built on first use, so registrars that run during static
    // initialisation in other files reach it whatever order those files are initialised in.
    static Gallery gallery;
    return gallery;
}

void Gallery::add(GalleryState state)
{
    m_states.push_back(std::move(state));
}

void Gallery::add(const QString& name, QSize size, std::function<std::unique_ptr<QWidget>(GalleryContext&)> make,
                  QColor backdrop)
{
    add(GalleryState{name, size, std::move(make), backdrop});
}

namespace {

// A widget that runs a painting function.
class PaintingWidget final : public QWidget {
public:
    PaintingWidget(std::function<void(QPainter&, GalleryContext&)> paint, GalleryContext& context)
        : m_paint(std::move(paint)), m_context(context)
    {
        // The widget is translucent so the state's backdrop shows wherever the painting leaves
        // gaps.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, m_context);
    }

private:
    std::function<void(QPainter&, GalleryContext&)> m_paint;
    GalleryContext& m_context;
};

}  // namespace

void Gallery::addPainting(const QString& name, QSize size, std::function<void(QPainter&, GalleryContext&)> paint,
                          QColor backdrop)
{
    add(name, size,
        [paint = std::move(paint)](GalleryContext& context) -> std::unique_ptr<QWidget> {
            return std::make_unique<PaintingWidget>(paint, context);
        },
        backdrop);
}

std::vector<GalleryState> Gallery::states() const
{
    // A copy is sorted, and stable_sort keeps states with equal names in the order they were
    // added.
    std::vector<GalleryState> sorted = m_states;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GalleryState& a, const GalleryState& b) { return a.name < b.name; });
    return sorted;
}

}  // namespace corvalume::gallery
