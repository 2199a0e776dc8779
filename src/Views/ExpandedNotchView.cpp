/*
 * Builds the expanded notch's widgets once and keeps them in step with the store. Every relevant
 * store signal calls refresh. refresh takes one ExpandedNotchInputs snapshot, turns it into
 * header, page and footer content, applies each to the existing widgets, and then places
 * everything by hand in layoutChildren. The shelf widget lives as long as the view, while the
 * settings and detail pages are created when entered and deleted when left. The review popover is
 * tracked through a QPointer and closed when the panel collapses, selection ends or the page
 * leaves the shelf.
 */
#include "Views/ExpandedNotchView.h"

#include "Stores/CaptureStore.h"
#include "Views/ExpandedNotchPages.h"
#include "Views/Fonts.h"
#include "Views/NotchIconButton.h"
#include "Views/NotchStyle.h"
#include "Views/Popover.h"
#include "Views/SafeText.h"
#include "Views/StatusNoticeView.h"
#include "Views/SymbolTextButton.h"

#include <QLabel>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// Horizontal gap between the items inside a footer row.
constexpr int footerSpacing = 6;
// The copy capsule is taller than the 16-high footer row, so layoutChildren lets it overhang the
// row evenly.
constexpr int copyButtonHeight = 19;
constexpr int copyButtonPadding = 7;

NotchIconButton* headerButton(const HeaderButtonContent& content, const QString& name, QWidget* parent)
{
    auto* button = new NotchIconButton(content.symbol, parent);
    button->setObjectName(name);
    button->setAccessibleName(content.accessibleName);
    SafeText::setToolTip(*button, content.toolTip);
    return button;
}

// Right-aligned 10-point label whose text is white at the given opacity; it is used for both
// footer hints.
QLabel* footerLabel(const QString& name, double opacity, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(Fonts::system(10));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, NotchStyle::white(opacity));
    label->setPalette(palette);
    return label;
}

SymbolTextButton* footerButton(const QString& name, QWidget* parent)
{
    auto* button = new SymbolTextButton(parent);
    button->setObjectName(name);
    button->setTextFont(Fonts::system(10));
    // Every footer button starts at footerHeight; the copy button raises this to copyButtonHeight
    // afterwards.
    button->setFixedContentHeight(ExpandedNotchView::footerHeight);
    return button;
}

}  // namespace

ExpandedNotchView::ExpandedNotchView(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_store(store), m_environment(environment)
{
    setObjectName(u"notch.expanded"_s);
    setAttribute(Qt::WA_TranslucentBackground);

    m_back = headerButton(NotchHeaderContent::backButton(), u"notch.header.back"_s, this);
    // Clicks only call the store; the visible change comes back through the store's signals and
    // refresh.
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_store.showShelf(); });
    m_title = new QLabel(this);
    m_title->setObjectName(u"notch.header.title"_s);
    m_title->setFont(Fonts::system(15, QFont::DemiBold, Fonts::Design::rounded, -0.3));
    m_title->setTextFormat(Qt::PlainText);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(titlePalette);
    m_notice = new StatusNoticeView(store, environment, this);
    m_settings = headerButton(NotchHeaderContent::settingsButton(), u"notch.header.settings"_s, this);
    connect(m_settings, &QAbstractButton::clicked, this, [this] { m_store.showCaptureSettings(); });
    m_collapse = headerButton(NotchHeaderContent::collapseButton(), u"notch.header.collapse"_s, this);
    connect(m_collapse, &QAbstractButton::clicked, this, [this] { m_store.collapse(); });

    m_shelf = ExpandedNotchPages::makeShelf(store, environment, this);
    // The shelf is the first page, so m_page is never null, and applyPage can compare against
    // m_shelf.
    m_page = m_shelf;

    m_selectionFooter = new QWidget(this);
    m_selectionFooter->setObjectName(u"notch.footer.selection"_s);
    m_reviewButton = footerButton(u"notch.footer.review"_s, m_selectionFooter);
    m_reviewButton->setText(SelectionFooterContent::reviewText());
    m_reviewButton->setSymbol(SelectionFooterContent::reviewSymbol());
    SafeText::setToolTip(*m_reviewButton, SelectionFooterContent::reviewToolTip());
    connect(m_reviewButton, &QAbstractButton::clicked, this, &ExpandedNotchView::openReview);
    m_selectionHint = footerLabel(u"notch.footer.hint"_s, 0.4, m_selectionFooter);
    SafeText::setToolTip(*m_selectionHint, SelectionFooterContent::hintToolTip());
    m_copyButton = footerButton(u"notch.footer.copy"_s, m_selectionFooter);
    m_copyButton->setFixedContentHeight(copyButtonHeight);
    // The result is shown by the store's notice.
    connect(m_copyButton, &QAbstractButton::clicked, this, [this] { m_store.copyShelfSelection(); });

    m_captureFooter = new QWidget(this);
    m_captureFooter->setObjectName(u"notch.footer.capture"_s);
    // A single button serves both the permission prompt and the shortcut prompt, so both open the
    // capture settings.
    m_setupPrompt = footerButton(u"notch.footer.setup"_s, m_captureFooter);
    m_setupPrompt->setForeground(NotchStyle::accent());
    connect(m_setupPrompt, &QAbstractButton::clicked, this, [this] { m_store.showCaptureSettings(); });
    m_statusLine = new SymbolLabel(m_captureFooter);
    m_statusLine->setObjectName(u"notch.footer.status"_s);
    m_statusLine->setTextFont(Fonts::system(10));
    m_statusLine->setForeground(NotchStyle::white(0.45));
    m_shelfHint = footerLabel(u"notch.footer.shelfHint"_s, 0.35, m_captureFooter);
    m_shelfHint->setText(CaptureFooterContent::shelfHint());

    // Each listed signal triggers a full refresh. shelfSelectionChanged and pageChanged also get
    // the review-closing connections below, made after these, so refresh runs first.
    for (auto signal : {&CaptureStore::pageChanged, &CaptureStore::shelfSelectionChanged,
                        &CaptureStore::isPreparingBatchChanged, &CaptureStore::selectedBatchChanged,
                        &CaptureStore::selectedCaptureChanged, &CaptureStore::accessibilityGrantedChanged,
                        &CaptureStore::screenRecordingGrantedChanged, &CaptureStore::captureHintsChanged,
                        &CaptureStore::isRecordingShortcutChanged, &CaptureStore::isCapturingChanged,
                        &CaptureStore::isLandingCaptureChanged, &CaptureStore::capturesChanged})
        connect(&store, signal, this, &ExpandedNotchView::refresh);
    // The review closes when the panel collapses, selection ends or the page leaves the shelf.
    connect(&store, &CaptureStore::isExpandedChanged, this, [this] {
        if (!m_store.isExpanded())
            closeReview();
    });
    connect(&store, &CaptureStore::shelfSelectionChanged, this, [this] {
        if (!m_store.isSelectingShots())
            closeReview();
    });
    connect(&store, &CaptureStore::pageChanged, this, [this] {
        if (m_store.page() != NotchPage::shelf)
            closeReview();
    });

    const QSizeF size = NotchStyle::expandedSize(store.page());
    // The view's height is the expanded height minus the notch strip, at least 32. For example, an
    // expanded height of 200 with a notch of 24 gives 168, because the strip counts as 32.
    resize(int(size.width()), int(size.height() - std::max(store.notchHeight(), 32.0)));
    // Run once here so the widgets match the store before the first signal arrives.
    refresh();
}

ExpandedNotchView::~ExpandedNotchView()
{
    // The popover is parented to the window, not to this view, so it is deleted here.
    // Disconnecting it first keeps its closed() handler from reaching this view while it is being
    // destroyed. The QPointer is already null if the popover is gone.
    if (m_review) {
        m_review->disconnect(this);
        delete m_review.data();
    }
}

bool ExpandedNotchView::isReviewingBatch() const
{
    return m_review != nullptr;
}

Popover* ExpandedNotchView::reviewPopover() const
{
    return m_review;
}

QSize ExpandedNotchView::sizeHint() const
{
    // Uses the same formula as the constructor's initial resize, so the hint and the first size
    // agree.
    const QSizeF size = NotchStyle::expandedSize(m_store.page());
    return {int(size.width()), int(size.height() - std::max(m_store.notchHeight(), 32.0))};
}

void ExpandedNotchView::refresh()
{
    const ExpandedNotchInputs in = ExpandedNotchInputs::read(m_store);
    applyHeader(notchHeader(in.page));
    const ExpandedPageContent page = expandedPage(in);
    applyPage(page);
    m_showsFooter = page.showsFooter;
    // Footer content is only computed on the shelf page, so hidden footers keep whatever they last
    // showed.
    if (page.showsFooter)
        applyFooter(shelfFooter(in));
    // On the shelf page exactly one of the two footers is visible; on the other pages neither is.
    m_selectionFooter->setVisible(page.showsFooter && in.isSelectingShots);
    m_captureFooter->setVisible(page.showsFooter && !in.isSelectingShots);
    // Layout comes last because layoutChildren decides placement from the visibility set just
    // above.
    layoutChildren();
}

void ExpandedNotchView::applyHeader(const NotchHeaderContent& header)
{
    m_back->setVisible(header.showsBack);
    m_title->setText(header.title);
    m_settings->setVisible(header.showsSettings);
}

void ExpandedNotchView::applyPage(const ExpandedPageContent& page)
{
    // With the same view and the same shot, nothing is rebuilt, so refreshes from unrelated
    // signals keep the current page widget.
    if (page.view == m_pageView && page.detailCaptureID == m_detailID)
        return;
    // The detail page follows the selected shot itself, keeping its tab.
    if (page.view == ExpandedPageView::detail && m_pageView == ExpandedPageView::detail) {
        m_detailID = page.detailCaptureID;
        return;
    }
    // Only settings and detail pages are deleted, and deleteLater defers that until control
    // returns to the event loop. The shelf is never deleted.
    if (m_page != m_shelf)
        m_page->deleteLater();
    m_pageView = page.view;
    m_detailID = page.detailCaptureID;
    switch (page.view) {
    case ExpandedPageView::shelf:
        m_page = m_shelf;
        break;
    case ExpandedPageView::settings:
        m_page = ExpandedNotchPages::makeSettings(m_store, m_environment, page.reviewingPermissions, this);
        break;
    case ExpandedPageView::detail:
        m_page = ExpandedNotchPages::makeDetail(m_store, m_environment, this);
        break;
    }
    // The shelf stays alive off its page and is only hidden.
    m_shelf->setVisible(m_page == m_shelf);
    m_page->show();
}

void ExpandedNotchView::applyFooter(const ShelfFooterContent& content)
{
    // The selection variant styles the review button as accent or dimmed, and the copy button as
    // black on the accent capsule or dimmed on the subtle one.
    if (const auto* selection = std::get_if<SelectionFooterContent>(&content)) {
        m_reviewButton->setEnabled(selection->reviewEnabled);
        m_reviewButton->setForeground(selection->reviewEnabled ? NotchStyle::accent() : NotchStyle::white(0.3));
        m_selectionHint->setText(selection->hint);
        m_copyButton->setEnabled(selection->copyEnabled);
        m_copyButton->setText(selection->copyText);
        m_copyButton->setSymbol(selection->copySymbol);
        m_copyButton->setForeground(selection->copyEnabled ? QColor(Qt::black) : NotchStyle::white(0.3));
        m_copyButton->setCapsule(selection->copyEnabled ? NotchStyle::accent() : NotchStyle::subtle(),
                                 copyButtonPadding);
        m_copyButton->setAccessibleName(selection->copyAccessibleName);
        SafeText::setToolTip(*m_copyButton, selection->copyToolTip);
        return;
    }
    // The variant holds one of only two types, so reaching here means it holds the capture footer.
    const auto& capture = std::get<CaptureFooterContent>(content);
    // Both prompt slots share m_setupPrompt; only the status-line slot uses m_statusLine.
    const bool prompt = capture.slot != CaptureFooterContent::Slot::statusLine;
    m_setupPrompt->setVisible(prompt);
    m_statusLine->setVisible(!prompt);
    if (prompt) {
        m_setupPrompt->setText(capture.text);
        m_setupPrompt->setSymbol(capture.symbol);
        m_setupPrompt->setAccessibleName(capture.text);
    } else {
        m_statusLine->setContent(capture.symbol, capture.text);
        m_statusLine->setAccessibleName(capture.accessibleName);
        SafeText::setToolTip(*m_statusLine, capture.toolTip);
    }
    m_shelfHint->setVisible(capture.showsShelfHint);
}

void ExpandedNotchView::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

void ExpandedNotchView::layoutChildren()
{
    // For a width of 400: left is 14, right is 386, and contentWidth is 372.
    const int left = horizontalPadding;
    const int right = width() - horizontalPadding;
    const int contentWidth = right - left;

    // Header: [back] title <space ≥ 8> chip [settings] collapse, spacing 8, 26 high.
    const int headerTop = topPadding;
    const int button = headerHeight;
    // The header is placed from right to left. With right at 386, collapse sits at x = 360, and
    // settings, when shown, at 326. The notice chip goes another 8 plus its width further left.
    // The title then takes what is left, clamped at zero.
    int x = right - button;
    m_collapse->setGeometry(x, headerTop, button, button);
    if (m_settings->isVisibleTo(this)) {
        x -= spacing + button;
        m_settings->setGeometry(x, headerTop, button, button);
    }
    x -= spacing + StatusNoticeView::width;
    // The notice chip is centred vertically in the 26-high header row.
    m_notice->setGeometry(x, headerTop + (headerHeight - StatusNoticeView::height) / 2, StatusNoticeView::width,
                          StatusNoticeView::height);
    int titleLeft = left;
    if (m_back->isVisibleTo(this)) {
        m_back->setGeometry(left, headerTop, button, button);
        titleLeft += button + spacing;
    }
    m_title->setGeometry(titleLeft, headerTop, std::max(0, x - spacing - titleLeft), headerHeight);

    // Page area, then the footer under the shelf.
    const int pageTop = headerTop + headerHeight + spacing;
    const int pageBottom = height() - bottomPadding;
    if (m_page == m_shelf)
        m_shelf->setGeometry(left, pageTop, contentWidth, ExpandedNotchPages::shelfHeight);
    else
        m_page->setGeometry(left, pageTop, contentWidth, std::max(0, pageBottom - pageTop));

    // The footer's row is 16 high; its copy capsule (19) overhangs it evenly.
    const int footerTop = pageTop + ExpandedNotchPages::shelfHeight + spacing;
    // overhang = (19 − 16 + 1) / 2 = 2, so the row starts at 110 and is 20 high. With middle = 10,
    // the 19-high capsule sits at y = 1 and the 16-high items at y = 2.
    const int overhang = (copyButtonHeight - footerHeight + 1) / 2;
    const QRect row(left, footerTop - overhang, contentWidth, footerHeight + 2 * overhang);
    m_selectionFooter->setGeometry(row);
    m_captureFooter->setGeometry(row);
    const int middle = row.height() / 2;
    auto centred = [middle](int h) { return middle - h / 2; };

    const QSize review = m_reviewButton->sizeHint();
    m_reviewButton->setGeometry(0, centred(footerHeight), review.width(), footerHeight);
    const QSize copy = m_copyButton->sizeHint();
    m_copyButton->setGeometry(row.width() - copy.width(), centred(copyButtonHeight), copy.width(), copyButtonHeight);
    // The selection hint fills the space between the review and copy buttons, with a 6 gap on each
    // side, and its width never goes below zero.
    const int hintRight = row.width() - copy.width() - footerSpacing;
    const int hintLeft = review.width() + footerSpacing;
    m_selectionHint->setGeometry(hintLeft, centred(footerHeight), std::max(0, hintRight - hintLeft), footerHeight);

    // A hidden shelf hint counts as width 0 and leaves the whole row to the slot. Otherwise the
    // slot loses the hint's width plus 6, and it never grows past its own size hint.
    const int hintWidth = m_shelfHint->isVisibleTo(m_captureFooter) ? m_shelfHint->sizeHint().width() : 0;
    const int slotWidth = std::max(0, row.width() - (hintWidth ? hintWidth + footerSpacing : 0));
    QWidget* slot = m_setupPrompt->isVisibleTo(m_captureFooter) ? static_cast<QWidget*>(m_setupPrompt) : m_statusLine;
    slot->setGeometry(0, centred(footerHeight), std::min(slot->sizeHint().width(), slotWidth), footerHeight);
    m_shelfHint->setGeometry(row.width() - hintWidth, centred(footerHeight), hintWidth, footerHeight);
}

void ExpandedNotchView::openReview()
{
    // Ignored when a review is already open, when shots aren't being selected, or when none is
    // selected.
    if (m_review || !m_store.isSelectingShots() || m_store.selectedShotCount() == 0)
        return;
    // The popover's parent is the top-level window rather than this view.
    auto* popover = new Popover(window());
    popover->setObjectName(u"notch.review.popover"_s);
    popover->setProtection(&m_store);
    popover->setPressWatch(m_environment.globalInput());
    popover->setContent(ExpandedNotchPages::makeBatchReview(m_store, m_environment, [this] { closeReview(); }, nullptr));
    // m_review is cleared only when it still points at this popover, so closing an old popover
    // cannot forget a newer one.
    connect(popover, &Popover::closed, this, [this, popover] {
        if (m_review == popover)
            m_review = nullptr;
        popover->deleteLater();
    });
    m_review = popover;
    popover->open(m_reviewButton);
}

void ExpandedNotchView::closeReview()
{
    Popover* popover = m_review;
    if (!popover)
        return;
    // Cleared before closing, so the closed() handler's check fails and openReview can open a new
    // review right away.
    m_review = nullptr;
    // A popover that is not visible is deleted through deleteLater instead of being closed.
    if (popover->isVisible())
        popover->close();  // its closed() deletes it
    else
        popover->deleteLater();
}

}  // namespace corvalume
