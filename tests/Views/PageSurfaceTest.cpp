// Every page of the expanded panel lies on the panel's opaque surface. Drawn the way its window draws it,
// over a parent that paints the surface and onto a transparent picture, no pixel of a page may stay
// transparent: under a compositor the window below the panel would show through it.
#include "Views/NotchViewFixture.h"

#include "Views/ExpandedNotchView.h"
#include "Views/Popover.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// The panel's surface under the page, as the root view paints it.
class Surface final : public QWidget {
public:
    Surface() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// The pixels of `widget` drawn onto transparency, with its children, as a window's backing store is drawn.
QImage drawn(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

int seeThroughPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += qAlpha(image.pixel(x, y)) < 255;
    }
    return count;
}

class PageSurfaceTest : public NotchViewTest {
protected:
    void SetUp() override
    {
        makeStore();
        store->refreshPermissions();
        for (const QString& app : {u"Editor"_s, u"Browser"_s}) {
            CaptureResult capture;
            capture.appName = app;
            capture.windowTitle = app + u" window"_s;
            capture.accessibilityText = u"Text of "_s + app;
            addToShelf(capture);
        }
        store->showShelf();
        view = new ExpandedNotchView(*store, environment(), &surface);
        surface.resize(440, 440);
        view->setGeometry(surface.rect());
        surface.show();
    }

    // Scrolls the settings page to `fraction` of its length.
    void scrollSettings(double fraction)
    {
        auto* page = view->findChild<QScrollArea*>(u"notch.page.settings"_s);
        ASSERT_NE(page, nullptr);
        page->widget()->adjustSize();
        QScrollBar* bar = page->verticalScrollBar();
        bar->setValue(int(bar->maximum() * fraction));
    }

    Surface surface;
    ExpandedNotchView* view = nullptr;  // owned by the surface
};

TEST_F(PageSurfaceTest, EveryPageLeavesTheSurfaceUnderItWhole)
{
    struct Page {
        const char* name;
        std::function<void()> show;
    };
    const std::vector<Page> pages{
        {"shelf", [&] { store->showShelf(); }},
        {"detail", [&] { store->showCaptureDetail(store->captures().front().id); }},
        {"settings at the top", [&] { store->showCaptureSettings(); }},
        {"settings half-way", [&] { scrollSettings(0.5); }},
        {"settings at the bottom", [&] { scrollSettings(1); }},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        page.show();
        runFrames();
        EXPECT_EQ(seeThroughPixels(drawn(surface), surface.rect()), 0);
    }
}

TEST_F(PageSurfaceTest, TheBatchReviewDrawsItsOwnSurface)
{
    store->beginShelfSelection();
    store->selectAllShelfShots();
    click(child<QAbstractButton>(*view, u"notch.footer.review"_s));
    ASSERT_TRUE(view->isReviewingBatch());
    Popover* review = view->reviewPopover();
    // Inside its rounded outline and arrow: a band along the edge may be translucent.
    const QImage image = drawn(*review);
    const QRect inside = review->rect().adjusted(24, 24, -24, -24);
    EXPECT_EQ(seeThroughPixels(image, inside), 0);
}

}  // namespace
