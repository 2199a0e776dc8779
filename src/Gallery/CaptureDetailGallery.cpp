// The detail page of a shot: each tab for each kind of capture, the tree search, the permission panel,
// the notes badge and its popover; and the review of a batch in each of its states.
#include "Gallery/Gallery.h"

#include "Views/BatchCopyReviewView.h"
#include "Views/CaptureDetailView.h"
#include "Views/CaptureNotesView.h"
#include "Views/CapturePreviewView.h"
#include "Views/Popover.h"

#include <QMenu>
#include <QPainter>

using namespace corvalume;
using namespace corvalume::gallery;
using namespace Qt::StringLiterals;

namespace {

// The page area of the 440 × 480 panel under its header.
constexpr QSize detailPageSize(412, 392);

// These are the four fixture shapes that make() builds and kindName() names. The registration loop
// crosses each one with every CaptureTab, so adding a kind adds one state per tab.
enum class Kind { app, appWithoutTree, droppedImage, droppedText };

// The icon a mail application's window might set: a blue tile with a white envelope.
QImage mailIcon()
{
    // The image is filled transparent first because a new QImage's pixels are uninitialised; this
    // keeps the area outside the rounded tile clear.
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(47, 128, 237));
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 13, 13);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(15, 20, 34, 24));
    // The flap runs from the rectangle's top corners down to (32, 34), the tile's horizontal
    // centre.
    painter.drawPolyline(QList<QPointF>{{15, 20}, {32, 34}, {49, 20}});
    return icon;
}

// Each kind starts from GalleryContext::capture, which supplies a painted screenshot,
// accessibility text and a one-window tree with a Save button. It then adds or clears fields
// according to the kind.
CaptureResult make(Kind kind)
{
    switch (kind) {
    case Kind::app: {
        CaptureResult capture = GalleryContext::capture(u"Mail"_s, u"Inbox \u2014 3 unread"_s);
        capture.appIcon = mailIcon();
        capture.ocrText = u"Inbox\nToday\nQuarterly report draft"_s;
        // front() relies on capture() having pushed exactly one window node. The buttons and the
        // list below become its children after its Save button, and unlike those two nodes they
        // get no id here.
        AXNode& window = capture.axTree.front();
        for (const QString& title : {u"Reply"_s, u"Reply all"_s, u"Forward"_s, u"Archive"_s}) {
            AXNode button;
            button.role = u"AXButton"_s;
            button.title = title;
            window.children.push_back(button);
        }
        // The rows carry their text in value rather than title, under a list that has only a
        // description. The tree therefore holds text in three different fields: button titles, the
        // list's description and the row values.
        AXNode list;
        list.role = u"AXList"_s;
        list.elementDescription = u"Messages"_s;
        for (const QString& row : {u"Quarterly report draft"_s, u"Lunch on Friday?"_s, u"Build 1.4.2 is green"_s}) {
            AXNode item;
            item.role = u"AXStaticText"_s;
            item.value = row;
            list.children.push_back(item);
        }
        window.children.push_back(list);
        return capture;
    }
    case Kind::appWithoutTree: {
        // The tree and accessibility text are cleared, leaving OCR text and one warning; the
        // permission states reuse this shot.
        CaptureResult capture = GalleryContext::capture(u"Terminal"_s, u"~/src \u2014 zsh"_s, QSize(1200, 760));
        capture.axTree.clear();
        capture.accessibilityText.clear();
        capture.ocrText = u"$ make test\nAll 214 tests passed."_s;
        capture.warnings = {u"Accessibility permission was missing, so the window's text was recognised from the "
                            u"screenshot."_s};
        return capture;
    }
    case Kind::droppedImage: {
        CaptureResult capture = GalleryContext::capture(u"Dropped image"_s, u"diagram.png"_s, QSize(800, 1000));
        // A dropped file has no bundle identifier. The 800 × 1000 screenshot stays, but the tree
        // and accessibility text are removed.
        capture.bundleIdentifier.clear();
        capture.axTree.clear();
        capture.accessibilityText.clear();
        return capture;
    }
    case Kind::droppedText: {
        // An empty QSize makes capture() paint no screenshot, so this shot's content is its
        // importedText.
        CaptureResult capture = GalleryContext::capture(u"Dropped text"_s, QString(), QSize());
        capture.bundleIdentifier.clear();
        capture.axTree.clear();
        capture.accessibilityText.clear();
        capture.importedText = u"Meeting notes\n- ship the detail page\n- review the batch copy"_s;
        return capture;
    }
    }
    // This is reached only if kind holds a value outside the four enumerators.
    return {};
}

// Gives the first part of a detail state's name; the tab's name is joined to it with a hyphen.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::app: return u"app"_s;
    case Kind::appWithoutTree: return u"app-without-tree"_s;
    case Kind::droppedImage: return u"dropped-image"_s;
    case Kind::droppedText: return u"dropped-text"_s;
    }
    return {};
}

// The page on the shelf's shot `id` at `tab`, after `adjust` and with its screenshot decoded.
std::unique_ptr<CaptureDetailView> openDetail(GalleryContext& context, const QUuid& id, std::optional<CaptureTab> tab,
                                              const std::function<void(CaptureDetailView&)>& adjust = {})
{
    // The store is moved to this shot before the view is built, so the view starts on it; the tab
    // and adjust then act on that page.
    CaptureStore& store = context.store();
    store.showCaptureDetail(id);
    auto view = std::make_unique<CaptureDetailView>(store, context.environment());
    if (tab)
        view->selectTab(*tab);
    if (adjust)
        adjust(*view);
    // Runs the context's scheduler until the preview reports its screenshot settled, stopping
    // early once waitForWork returns false. The rendered state therefore shows the screenshot as
    // it ends up after decoding.
    while (!view->preview()->isScreenshotSettled() && context.scheduler.waitForWork())
        context.scheduler.runUntilIdle();
    return view;
}

// The page on `capture`, put on the shelf first.
std::unique_ptr<QWidget> detailPage(GalleryContext& context, const CaptureResult& capture, std::optional<CaptureTab> tab,
                                    const std::function<void(CaptureDetailView&)>& adjust = {})
{
    // Refreshing before the shot is shelved lets a state that set context.permissions beforehand,
    // as permission-missing does, see them on the page. This call also creates the store if it
    // doesn't exist yet.
    context.store().refreshPermissions();
    context.putOnShelf(capture);
    return openDetail(context, capture.id, tab, adjust);
}

// An open menu drawn over the page, its trailing edge under its button's; a menu is a window of its own, so
// it is painted here, at the gallery's scale, in the look the application's style gives it.
class OpenMenuOverlay final : public QWidget {
public:
    // ensurePolished applies the style first so sizeHint is the styled menu's size. The menu is
    // then resized to the overlay's size so render() fills the overlay exactly.
    OpenMenuOverlay(std::unique_ptr<QMenu> menu, const QWidget& button, QWidget* parent)
        : QWidget(parent), m_menu(std::move(menu)), m_button(button)
    {
        m_menu->ensurePolished();
        resize(m_menu->sizeHint());
        m_menu->resize(size());
    }

protected:
    // The overlay is placed on show, once the page has laid out the button. Its right edge meets
    // the button's bottom-right corner, 2 px lower: a 180-wide overlay under a corner at (400, 40)
    // in the page goes to (220, 42). raise() keeps it above the page's other children.
    void showEvent(QShowEvent*) override
    {
        const QPoint below = m_button.mapTo(parentWidget(), QPoint(m_button.width(), m_button.height()));
        move(below.x() - width(), below.y() + 2);
        raise();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Through an image at the ratio painted at: a menu draws nothing into another widget's painter.
        const qreal ratio = painter.device()->devicePixelRatioF();
        // The image is sized in device pixels and tagged with the ratio, so render() draws in
        // logical coordinates yet stays sharp; at ratio 2, a 200 × 300 menu becomes a 400 × 600
        // image. The transparent fill keeps any area the menu leaves unpainted clear.
        QImage menu(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        menu.setDevicePixelRatio(ratio);
        menu.fill(Qt::transparent);
        m_menu->render(&menu);
        painter.drawImage(QPoint(), menu);
    }

private:
    // The overlay owns the menu. m_button refers to the page's history button and is read only in
    // showEvent.
    std::unique_ptr<QMenu> m_menu;
    const QWidget& m_button;
};

// The detail page of the second of three shots with its Recent menu open; `highlighted`: the keys or the
// pointer rest on the open shot's item.
std::unique_ptr<QWidget> recentMenu(GalleryContext& context, bool highlighted)
{
    context.store().refreshPermissions();
    const CaptureResult open = make(Kind::app);
    context.putOnShelf(GalleryContext::capture(u"Terminal"_s, u"~/src"_s, QSize(1200, 760)));
    // The open shot is shelved second. Since the shelf is newest first, it sits in the middle,
    // after the Browser shot and before the Terminal one.
    context.putOnShelf(open);
    context.putOnShelf(GalleryContext::capture(u"Browser"_s, u"Docs"_s));
    std::unique_ptr<CaptureDetailView> page = openDetail(context, open.id, std::nullopt);
    // The menu no longer belongs to the page: the overlay keeps it.
    std::unique_ptr<QMenu> menu(page->makeHistoryMenu());
    // Clearing the parent makes the unique_ptr, and later the overlay, the menu's only owner, so
    // the page deleting its children doesn't delete the menu a second time. Passing the current
    // flags keeps its window flags.
    menu->setParent(nullptr, menu->windowFlags());
    if (highlighted)
        menu->setActiveAction(menu->actions().at(1));
    // The overlay is parented to the page, which deletes it. findChild's result is dereferenced
    // directly, so the page must have a child named detail.history.
    new OpenMenuOverlay(std::move(menu), *page->findChild<QWidget*>(u"detail.history"_s), page.get());
    return page;
}

// Names get the "detail/" prefix, and the size adds PageHolder's insets to the page area, so 412 ×
// 392 becomes 440 × 412.
void addDetail(Gallery& gallery, const QString& name, std::function<std::unique_ptr<QWidget>(GalleryContext&)> make)
{
    gallery.add(u"detail/"_s + name, PageHolder::withInsets(detailPageSize),
                [make = std::move(make)](GalleryContext& context) -> std::unique_ptr<QWidget> {
                    // release() hands the page to the holder, whose layout parents it. fillHeight
                    // is true, so the page takes the holder's full height, and no afterShow is
                    // given.
                    return std::make_unique<PageHolder>(make(context).release(), std::function<void()>(), true);
                },
                Qt::black);
}

std::unique_ptr<QWidget> review(GalleryContext& context, const std::function<void(GalleryContext&)>& setUp)
{
    // The frontmost application is set before the store is first requested, and the shelf page is
    // shown before setUp adds shots.
    context.frontApplications.frontmost = RunningApplication{4242, true, u"Editor"_s, u"editor"_s};
    context.store().showShelf();
    setUp(context);
    // The review's closing callback does nothing.
    return std::make_unique<BatchCopyReviewView>(context.store(), context.environment(), [] {});
}

void addReview(Gallery& gallery, const QString& name, int height, std::function<void(GalleryContext&)> setUp)
{
    // The width is the review view's fixed width, and only the height varies per state; setUp is
    // copied into each render.
    gallery.add(u"batch-review/"_s + name, QSize(BatchCopyReviewView::width, height),
                [setUp](GalleryContext& context) { return review(context, setUp); });
}

void selectAll(GalleryContext& context, bool waitForBatch)
{
    context.store().beginShelfSelection();
    context.store().selectAllShelfShots();
    // With waitForBatch set, the scheduler runs until the store stops preparing the batch or has
    // no work left. The waiting state passes false so the view is built before that work runs.
    while (waitForBatch && context.store().isPreparingBatch() && context.scheduler.waitForWork())
        context.scheduler.runUntilIdle();
}

CaptureResult textShot(const QString& app, qsizetype repeat)
{
    // There is no screenshot and no tree, so the shot's content is the accessibility text: a
    // 41-character sentence repeated. For example, 3 repeats give 123 characters and 400 give
    // 16,400.
    CaptureResult capture = GalleryContext::capture(app, app + u" window"_s, QSize());
    capture.axTree.clear();
    capture.accessibilityText = u"A line of readable text from the window. "_s.repeated(repeat);
    return capture;
}

}  // namespace

CORVALUME_GALLERY_STATES(CaptureDetail)
{
    // Every tab is paired with each of the four kinds; a tab whose raw value were "Raw Text" would
    // yield "dropped-text-raw-text". The lambda captures kind and tab by value and calls make() at
    // render time, so each state gets its own fresh capture.
    for (Kind kind : {Kind::app, Kind::appWithoutTree, Kind::droppedImage, Kind::droppedText}) {
        for (CaptureTab tab : CaptureTab::allCases()) {
            addDetail(gallery, kindName(kind) + u"-"_s + tab.rawValue().toLower().replace(u' ', u'-'),
                      [kind, tab](GalleryContext& context) { return detailPage(context, make(kind), tab); });
        }
    }
    addDetail(gallery, u"app-tree-search"_s, [](GalleryContext& context) {
        return detailPage(context, make(Kind::app), CaptureTab::tree, [](CaptureDetailView& view) {
            // The query has surrounding spaces and differs in case from the "Reply" and "Reply
            // all" button titles.
            view.preview()->setTreeSearch(u"  reply "_s);
        });
    });
    addDetail(gallery, u"app-tree-no-matches"_s, [](GalleryContext& context) {
        return detailPage(context, make(Kind::app), CaptureTab::tree, [](CaptureDetailView& view) {
            // No role, title, description or value in the app tree contains "slider".
            view.preview()->setTreeSearch(u"slider"_s);
        });
    });
    for (const bool highlighted : {false, true}) {
        addDetail(gallery, highlighted ? u"recent-menu-highlighted"_s : u"recent-menu"_s,
                  [highlighted](GalleryContext& context) { return recentMenu(context, highlighted); });
    }
    addDetail(gallery, u"permission-missing"_s, [](GalleryContext& context) {
        // Set before detailPage, whose refreshPermissions makes the store read them: accessibility
        // off, screen recording on.
        context.permissions.current = {.accessibility = false, .screenRecording = true};
        return detailPage(context, make(Kind::appWithoutTree), CaptureTab::tree);
    });
    addDetail(gallery, u"permission-granted-capturing"_s, [](GalleryContext& context) {
        std::unique_ptr<QWidget> page = detailPage(context, make(Kind::appWithoutTree), CaptureTab::tree);
        // The page is built first, and then a capture of the frontmost application starts. The
        // scheduler isn't run afterwards, so the page renders the store as it is right after
        // captureFrontmost.
        context.frontApplications.frontmost = RunningApplication{4242, true, u"Editor"_s, u"editor"_s};
        context.store().captureFrontmost();
        return page;
    });
    addDetail(gallery, u"long-names-and-markup"_s, [](GalleryContext& context) {
        CaptureResult capture = make(Kind::app);
        // This state uses HTML tags and ampersands in the name and the first warning, a title
        // wider than the identity row, and three warnings.
        capture.appName = u"<b>Very Long Application Name</b> & Company Workspace Edition"_s;
        capture.windowTitle = u"A window title that is much longer than the identity row can show at once"_s;
        capture.warnings = {u"<i>Markup</i> & more"_s, u"Second note"_s, u"Third note"_s};
        return detailPage(context, capture, CaptureTab::text);
    });

    gallery.add(u"detail-notes/popover"_s, QSize(420, 330), [](GalleryContext&) -> std::unique_ptr<QWidget> {
        auto popover = std::make_unique<Popover>();
        const QStringList notes = {
            u"The accessibility tree was cut at 1,500 elements."_s,
            u"Screen Recording permission was missing, so no screenshot was taken."_s,
            u"Text was recognised from the screenshot because the app shared no text. "_s.repeated(4),
            u"<b>Markup</b> stays text & so do ampersands."_s,
        };
        popover->setContent(CaptureNotesView::makeDetails(notes, [] {}));
        // open() is given an anchor rectangle and a 1920 × 1080 screen, and move(0, 0) then puts
        // the popover at the state's origin.
        popover->open(QRect(200, 0, 30, 20), QRect(0, 0, 1920, 1080));
        popover->move(0, 0);
        return popover;
    });

    addReview(gallery, u"hint"_s, 140, [](GalleryContext& context) {
        // No selection is begun, so the review is built over a single shot that hasn't been
        // selected.
        context.putOnShelf(textShot(u"Mail"_s, 2));
    });
    addReview(gallery, u"waiting"_s, 420, [](GalleryContext& context) {
        // The shot has the default 1440 × 900 screenshot, and selectAll doesn't wait, so the view
        // is built before any batch work is run.
        context.putOnShelf(GalleryContext::capture(u"Browser"_s, u"Docs"_s));
        selectAll(context, false);
    });
    addReview(gallery, u"ready-compact"_s, 420, [](GalleryContext& context) {
        context.putOnShelf(GalleryContext::capture(u"Browser"_s, u"Docs"_s, QSize(800, 500)));
        selectAll(context, true);
    });
    addReview(gallery, u"ready-full"_s, 420, [](GalleryContext& context) {
        // The context style is set before any shots are shelved or selected.
        context.store().setBatchContextStyle(BatchContextStyle::full);
        context.putOnShelf(textShot(u"Mail"_s, 3));
        context.putOnShelf(textShot(u"Notes"_s, 3));
        selectAll(context, true);
    });
    addReview(gallery, u"cut-text"_s, 440, [](GalleryContext& context) {
        // Two shots of 16,400 characters each, 32,800 together.
        context.putOnShelf(textShot(u"Mail"_s, 400));
        context.putOnShelf(textShot(u"Notes"_s, 400));
        selectAll(context, true);
    });
    addReview(gallery, u"excluded-screenshots"_s, 460, [](GalleryContext& context) {
        CaptureResult broken = GalleryContext::capture(u"Preview"_s, u"scan.png"_s, QSize());
        // These bytes don't parse as a PNG. The copy below gets a fresh id and app name, so two
        // shots with unreadable screenshots surround one valid 600 × 400 one; without the new id,
        // the copy would carry broken's id.
        broken.pngData = QByteArray("not an image");
        context.putOnShelf(broken);
        context.putOnShelf(GalleryContext::capture(u"Mail"_s, u"Inbox"_s, QSize(600, 400)));
        CaptureResult another = broken;
        another.id = QUuid::createUuid();
        another.appName = u"Photos"_s;
        context.putOnShelf(another);
        selectAll(context, true);
    });
}
