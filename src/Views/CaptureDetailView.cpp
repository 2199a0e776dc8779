/*
 * Builds the detail page from top to bottom: the identity row, the tab bar, the preview and the
 * action row. The page's state is m_capture and m_tab. showCapture sets them from the store's
 * selected shot, and refreshPreview pushes them, with the store's accessibility and capturing
 * flags, into the preview, the tab checks and the copy button. Store signals drive followStore,
 * refreshHistory and refreshPreview. The Recent menu is rebuilt on each click and deleted once it
 * hides.
 */
#include "Views/CaptureDetailView.h"

#include "Stores/CaptureStore.h"
#include "Views/ApplicationIcon.h"
#include "Views/AutoCollapseGuard.h"
#include "Views/CaptureDetailContent.h"
#include "Views/CaptureNotesView.h"
#include "Views/CapturePreviewView.h"
#include "Views/CaptureViewParts.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchActionButton.h"
#include "Views/NotchStyle.h"
#include "Views/SafeText.h"
#include "Views/Symbols.h"
#include "Views/SymbolTextButton.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QIconEngine>
#include <QLabel>
#include <QMenu>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// One tab of the tab bar: symbol and title centred, 25 high, on a lighter rounded rectangle when selected.
class TabButton final : public parts::SegmentButton {
public:
    // The tab's raw value is both the button's name and its title; 25 is the tab height.
    TabButton(CaptureTab tab, QWidget* parent)
        : parts::SegmentButton(tab.rawValue(), 25, AccessibleRole::pageTab, parent), m_tab(tab)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked())
            painter.fillPath(ContinuousCorners::roundedRect(QRectF(rect()), 7), NotchStyle::white(0.1));
        const QFont font = Fonts::system(11, isChecked() ? QFont::DemiBold : QFont::Medium);
        SymbolTextButton::paintContent(painter, QRectF(rect()), m_tab.symbol(), m_tab.rawValue(), font,
                                       isChecked() ? QColor(Qt::white) : NotchStyle::white(0.45), Qt::AlignHCenter);
    }

    // Presses count only inside the radius-7 shape, so clicks in the square corners miss.
    bool hitButton(const QPoint& position) const override
    {
        return ContinuousCorners::roundedRect(QRectF(rect()), 7).contains(QPointF(position));
    }

private:
    CaptureTab m_tab;
};

// The "Recent" button: a symbol and its label, and the menu it opens, which assistive tools find under it
// while it is open.
class HistoryButton final : public SymbolTextButton, public AccessibleControl {
public:
    explicit HistoryButton(QWidget* parent) : SymbolTextButton(parent), AccessibleControl(this, AccessibleRole::button)
    {
    }
};

// The check mark of the menu's open shot, drawn at whatever size and ratio the menu asks for, in the colours
// the menu's own texts take: plain, and on the highlight of the item under the pointer or the keys.
class MenuCheckmarkEngine final : public QIconEngine {
public:
    // The colours are taken once, from the palette given at construction.
    explicit MenuCheckmarkEngine(const QPalette& palette)
        : m_normal(palette.color(QPalette::Active, QPalette::Text)),
          m_highlighted(palette.color(QPalette::Active, QPalette::HighlightedText)),
          m_disabled(palette.color(QPalette::Disabled, QPalette::Text))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The Active and Selected modes mark the highlighted item, so they get the
        // highlighted-text colour. Disabled items get the disabled colour, and all others the
        // normal text colour.
        const QColor colour = mode == QIcon::Disabled ? m_disabled
            : mode == QIcon::Active || mode == QIcon::Selected ? m_highlighted
                                                              : m_normal;
        painter->setRenderHint(QPainter::Antialiasing);
        // The checkmark is sized to the rect's height, so it follows whatever icon size the menu
        // asks for.
        Symbols::paint(*painter, QRectF(rect), u"checkmark", rect.height(), colour);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The checkmark is painted through the same path onto a transparent pixmap of the
        // requested size.
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new MenuCheckmarkEngine(*this); }

private:
    QColor m_normal;
    QColor m_highlighted;
    QColor m_disabled;
};

// Where a menu item's mark goes when it has none: nothing at all, so the style draws no box of its own.
QIcon blankMenuIcon()
{
    // A fully transparent 16 × 16 image holds the mark's place without drawing anything.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

}  // namespace

// The constructor builds the four sections in order, connects the store signals, shows the current
// selection if one exists, and sets the history label.
CaptureDetailView::CaptureDetailView(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_store(store), m_environment(environment)
{
    setObjectName(u"notch.page.detail"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(6);

    // 1. Identity row.
    m_identityRow = new QHBoxLayout;
    m_identityRow->setSpacing(6);
    auto* identity = new QHBoxLayout;
    identity->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setObjectName(u"detail.icon"_s);
    m_icon->setFixedSize(22, 22);
    m_icon->setAlignment(Qt::AlignCenter);
    identity->addWidget(m_icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_appName = new parts::ElidedLabel(Fonts::system(11, QFont::DemiBold), Qt::white, this);
    m_appName->setObjectName(u"detail.appName"_s);
    m_windowTitle = new parts::ElidedLabel(Fonts::system(10), NotchStyle::white(0.45), this);
    m_windowTitle->setObjectName(u"detail.windowTitle"_s);
    titles->addWidget(m_appName);
    titles->addWidget(m_windowTitle);
    identity->addLayout(titles, 1);
    m_identityRow->addLayout(identity, 1);
    m_identityRow->addSpacing(4);
    auto* history = new HistoryButton(this);
    m_history = history;
    m_history->setObjectName(u"detail.history"_s);
    m_history->setSymbol(u"clock.arrow.circlepath"_s);
    m_history->setTextFont(Fonts::system(10));
    m_history->setForeground(NotchStyle::white(0.5));
    SafeText::setToolTip(*m_history, historyToolTip());
    connect(m_history, &QAbstractButton::clicked, this, [this, history] {
        // A fresh menu is built on each click, so it always lists the store's current captures and
        // selection.
        QMenu* menu = makeHistoryMenu();
        // A chosen item is handled before the deferred deletion.
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        history->setAccessiblePopup(menu);
        // The menu opens just below the button's bottom-left corner.
        menu->popup(history->mapToGlobal(QPoint(0, history->height())));
    });
    m_identityRow->addWidget(m_history);
    page->addLayout(m_identityRow);

    // 2. Tab bar.
    // On the subtle fill, radius 10, 3 around the tabs.
    auto* bar = new parts::SegmentTrack(25 + 6, 10, this);
    auto* tabs = new QHBoxLayout(bar);
    tabs->setContentsMargins(3, 3, 3, 3);
    tabs->setSpacing(3);
    // There is one equal-width button per tab case, stored under its value. refreshPreview later
    // reads this array to set the checks.
    for (CaptureTab tab : CaptureTab::allCases()) {
        auto* button = new TabButton(tab, bar);
        button->setObjectName(u"detail.tab."_s + tab.rawValue());
        connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        tabs->addWidget(button, 1);
        m_tabButtons[tab.value()] = button;
    }
    page->addWidget(bar);

    // 3. Content.
    m_preview = new CapturePreviewView(environment.scheduler, this);
    // Opens settings first, then asks the store to request accessibility access.
    m_preview->enableAccessibility = [this] {
        m_store.setShowingSettings(true);
        m_store.requestAccessibility();
    };
    m_preview->captureAgain = [this] { m_store.captureFrontmost(); };
    page->addWidget(m_preview, 1);

    // 4. Action row.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    // The copy button starts without text; refreshActions sets it to the current tab's copy title.
    auto* copy = new parts::DimmingActionButton(QString(), true, this);
    copy->setSymbol(u"doc.on.doc"_s);
    m_copy = copy;
    m_copy->setObjectName(u"detail.copy"_s);
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        // canCopy is checked again at click time, in case the capture changed since the button was
        // enabled.
        if (canCopy(m_capture, m_tab))
            copyTab(m_store, m_tab);
    });
    m_copyAll = new NotchActionButton(u"Copy all"_s, false, this);
    m_copyAll->setObjectName(u"detail.copyAll"_s);
    m_copyAll->setSymbol(u"square.on.square"_s);
    SafeText::setToolTip(*m_copyAll, u"Copy the screenshot and app context to the clipboard"_s);
    connect(m_copyAll, &QAbstractButton::clicked, this, [this] { m_store.copyContext(); });
    m_export = new NotchActionButton(u"Export folder"_s, false, this);
    m_export->setObjectName(u"detail.export"_s);
    m_export->setSymbol(u"square.and.arrow.up"_s);
    connect(m_export, &QAbstractButton::clicked, this, [this] { m_store.exportSelected(); });
    actions->addWidget(m_copy);
    actions->addWidget(m_copyAll);
    actions->addStretch(1);
    actions->addWidget(m_export);
    page->addLayout(actions);

    connect(&store, &CaptureStore::selectedCaptureChanged, this, &CaptureDetailView::followStore);
    connect(&store, &CaptureStore::capturesChanged, this, &CaptureDetailView::refreshHistory);
    connect(&store, &CaptureStore::selectedIDChanged, this, &CaptureDetailView::refreshHistory);
    connect(&store, &CaptureStore::accessibilityGrantedChanged, this, &CaptureDetailView::refreshPreview);
    connect(&store, &CaptureStore::isCapturingChanged, this, &CaptureDetailView::refreshPreview);

    // Without a selection, the page stays empty until selectedCaptureChanged brings a shot.
    if (const std::optional<CaptureResult> selected = store.selectedCapture())
        showCapture(*selected);
    refreshHistory();
}

CaptureDetailView::~CaptureDetailView() = default;

void CaptureDetailView::followStore()
{
    // Without a selected shot the store leaves the page; until then the last shot stays.
    if (const std::optional<CaptureResult> selected = m_store.selectedCapture())
        showCapture(*selected);
}

void CaptureDetailView::showCapture(const CaptureResult& capture)
{
    // A shot counts as another when its id differs. A null app-name text, as before any setText,
    // also counts, so the first capture shown always gets a fallback tab.
    const bool another = capture.id != m_capture.id || m_appName->text().isNull();
    m_capture = capture;
    // The same shot keeps whatever tab the user chose.
    if (another)
        m_tab = fallbackTab(capture, m_tab);

    // Identity.
    m_appName->setText(capture.appName);
    m_windowTitle->setText(windowTitleLine(capture));
    SafeText::setToolTip(*m_windowTitle, windowTitleToolTip(capture));
    // The fallback here is a 17-px window symbol in half-white.
    if (const QPixmap icon = applicationIcon(capture, 22, devicePixelRatioF()); !icon.isNull())
        m_icon->setPixmap(icon);
    else
        m_icon->setPixmap(
            QPixmap::fromImage(Symbols::image(u"macwindow", 17, NotchStyle::white(0.5), devicePixelRatioF())));

    // A fresh notes badge (closed) for another shot; the same shot's badge takes its new notes; none
    // without notes.
    if (another || capture.warnings.isEmpty())
        delete m_notes.data();
    if (!capture.warnings.isEmpty()) {
        if (m_notes) {
            m_notes->setNotes(capture.warnings);
        } else {
            m_notes = new CaptureNotesView(capture.warnings, m_store, m_environment.watchGlobalInput, this);
            // The badge is inserted before the last item, the Recent button, so it sits to the
            // left of it.
            m_identityRow->insertWidget(m_identityRow->count() - 1, m_notes);
        }
    }
    refreshPreview();
}

void CaptureDetailView::selectTab(CaptureTab tab)
{
    // The store's pending copy collapse is cancelled before the tab changes.
    m_store.cancelCopyCollapse();
    m_tab = tab;
    refreshPreview();
}

void CaptureDetailView::refreshPreview()
{
    // The preview always receives all four inputs together, rather than one at a time.
    m_preview->setInputs(m_capture, m_tab, m_store.accessibilityGranted(), m_store.isCapturing());
    for (CaptureTab tab : CaptureTab::allCases()) {
        auto* button = static_cast<QAbstractButton*>(m_tabButtons[tab.value()]);
        button->setChecked(tab == m_tab);
        button->update();
    }
    refreshActions();
}

void CaptureDetailView::refreshActions()
{
    m_copy->setText(m_tab.copyTitle());
    m_copy->setAccessibleName(m_tab.copyTitle());
    SafeText::setToolTip(*m_copy, copyToolTip(m_tab));
    const bool enabled = canCopy(m_capture, m_tab);
    m_copy->setEnabled(enabled);
    // The copy title's width differs from tab to tab, so the button's size hint is refreshed.
    m_copy->updateGeometry();
}

void CaptureDetailView::refreshHistory()
{
    // The label counts every capture the store holds, not only those shown.
    const QString label = historyLabel(qsizetype(m_store.captures().size()));
    m_history->setText(label);
    m_history->setAccessibleName(label);
}

QMenu* CaptureDetailView::makeHistoryMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(u"detail.history.menu"_s);
    // The panel stays open while the menu is up.
    new AutoCollapseGuard(m_store, menu);
    // Every item can be checked, so that assistive tools say which shot is open; the mark is drawn here, in
    // the menu's own text colours, and the others get an empty place where a style would draw a box.
    const QIcon checkmark(new MenuCheckmarkEngine(menu->palette()));
    const QIcon blank = blankMenuIcon();
    for (const HistoryItem& item : historyItems(m_store.captures(), m_store.selectedID())) {
        QAction* action = menu->addAction(QString());
        SafeText::setMenuText(*action, item.title);
        action->setCheckable(true);
        action->setChecked(item.checked);
        action->setIcon(item.checked ? checkmark : blank);
        // The id is captured by value, so each item opens its own shot even after the store's list
        // changes.
        const QUuid id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { m_store.showCaptureDetail(id); });
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(clearHistoryTitle());
    clear->setObjectName(u"detail.history.clear"_s);
    // Clears the store's history; the resulting capturesChanged signal updates the Recent label.
    connect(clear, &QAction::triggered, this, [this] { m_store.clearHistory(); });
    return menu;
}

}  // namespace corvalume
