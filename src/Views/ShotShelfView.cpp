/*
 * Shows the shelf page: a header of symbol, title, count and action buttons over a
 * sideways-scrolling row holding one ShotShelfCellView per displayed capture, or a drop prompt in
 * the row's place. Each listed store signal runs refresh. refresh rebuilds ShotShelfContent from
 * the store and the hovered id, dismisses the hover preview when the displayed shots change, then
 * apply updates the header buttons and cells in place. A frame ticker runs step, which repaints
 * while the drop highlight or any cell is easing and stops once all have settled. While shown, an
 * application-wide filter judges key presses through decideShelfKey, for select-all and copy.
 */
#include "Views/ShotShelfView.h"

#include "Platform/MotionPreference.h"
#include "Presentation/ShelfSelectionKeys.h"
#include "Presentation/ShelfThumbnailImages.h"
#include "Presentation/ShotHoverPreviewController.h"
#include "Presentation/ShotHoverWindow.h"
#include "Stores/CaptureStore.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/SafeText.h"
#include "Views/ShotShelfCellView.h"
#include "Views/Symbols.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

constexpr int paddingH = 10;
constexpr int paddingV = 6;
constexpr int headerHeight = 10;
// The row starts below the top padding, the header and a 4-point gap: 6 + 10 + 4 = 20.
constexpr int rowTop = paddingV + headerHeight + 4;
// Equal to the cell's height, so one row of cells fills it.
constexpr int rowHeight = 38;
constexpr int cellSpacing = 7;

QFont headerFont()
{
    return Fonts::monospaced(8, QFont::DemiBold);
}

// A header action: its title in accent, 3 points of padding left and right, all of it hittable. It stays
// while its operation stays in the header, so a change of the store between a press and its release keeps
// the click.
class HeaderButton final : public QAbstractButton {
public:
    HeaderButton(const ShotShelfAction& action, QWidget* parent) : QAbstractButton(parent), m_action(action)
    {
        // Without focus, clicking a header action does not take the keyboard from the focused
        // widget.
        setFocusPolicy(Qt::NoFocus);
        present(action);
    }

    const ShotShelfAction& action() const { return m_action; }
    void setAction(const ShotShelfAction& action)
    {
        // An unchanged action returns early, so the button is neither resized nor repainted.
        if (action == m_action)
            return;
        m_action = action;
        present(action);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(headerFont());
        // A pressed button dims to 60% accent.
        painter.setPen(isDown() ? NotchStyle::accent(0.6) : NotchStyle::accent());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    void present(const ShotShelfAction& action)
    {
        setObjectName(u"shelf.action."_s + action.title);
        setText(action.title);
        setAccessibleName(action.help);
        SafeText::setToolTip(*this, action.help);
        // The width is the title's advance rounded up plus 3 points each side: a 37.2-point title
        // gives 38 + 6 = 44.
        setFixedSize(int(std::ceil(QFontMetricsF(headerFont()).horizontalAdvance(action.title))) + 6, headerHeight);
        update();
    }

    ShotShelfAction m_action;
};

// The row scrolls sideways with any wheel.
class RowScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        // A vertical wheel scrolls the row when there is no horizontal delta. A standard 120-unit
        // notch moves the row 30 pixels, toward the start for a positive delta.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 4);
        // Accepting keeps the wheel event from reaching the widgets around the shelf.
        event->accept();
    }
};

}  // namespace

ShotShelfView::ShotShelfView(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent)
    : QWidget(parent), AccessibleControl(this, AccessibleRole::group), m_store(store), m_environment(environment),
      // As the click's own event carried them: the keyboard's state by the time the click is handled may
      // already have moved on (Ctrl let go at once after a Ctrl-click).
      m_modifiers([] { return QGuiApplication::keyboardModifiers(); })
{
    setObjectName(u"notch.page.shelf"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    // Only the height is fixed; the width comes from the layout the shelf is placed in.
    setFixedHeight(height);

    // A decoded picture repaints only its own cell's thumbnail; ids without a cell are ignored.
    connect(&images(), &ShelfThumbnailImages::decoded, this, [this](const QUuid& id) {
        if (ShotShelfCellView* cell = this->cell(id))
            cell->thumbnailButton()->update();
    });

    m_row = new RowScrollArea(this);
    m_row->setObjectName(u"shelf.row"_s);
    m_row->setFrameShape(QFrame::NoFrame);
    // Both bars are off: the row scrolls only by wheel or by code.
    m_row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable, so the strip keeps the size applyCells gives it.
    m_row->setWidgetResizable(false);
    m_row->setAttribute(Qt::WA_TranslucentBackground);
    m_row->viewport()->setAutoFillBackground(false);
    // With the translucent attributes, the clear style sheet lets the container painted by the
    // shelf show through the row.
    m_row->setStyleSheet(u"background: transparent;"_s);
    m_strip = new QWidget;
    m_strip->setObjectName(u"shelf.strip"_s);
    m_strip->setAttribute(Qt::WA_TranslucentBackground);
    m_row->setWidget(m_strip);
    // Scrolling moves the strip, not the cells inside it, so the cells get no Move event; each
    // anchor is told directly.
    connect(m_row->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        for (ShotShelfCellView* cell : cells())
            cell->anchor().geometryChanged();
    });

    m_ticker = environment.makeTicker();
    // The ticker calls step on each frame until step stops it.
    m_ticker->onFrame = [this] { step(); };

    // Each of these store signals rebuilds the shelf; the call after the loop gives the view its
    // first content.
    for (auto signal : {&CaptureStore::capturesChanged, &CaptureStore::pendingCaptureChanged,
                        &CaptureStore::isLandingCaptureChanged, &CaptureStore::isDropTargetedChanged,
                        &CaptureStore::shelfSelectionChanged, &CaptureStore::selectedIDChanged,
                        &CaptureStore::isExpandedChanged, &CaptureStore::pageChanged,
                        &CaptureStore::isCapturingChanged, &CaptureStore::isImportingChanged,
                        &CaptureStore::isPreparingBatchChanged, &CaptureStore::selectedBatchChanged})
        connect(&store, signal, this, &ShotShelfView::refresh);
    refresh();
}

ShotShelfView::~ShotShelfView()
{
    // The application filter is removed only if it was installed, and onFrame is cleared before
    // stopping, so no step runs during teardown.
    if (m_keysInstalled)
        qApp->removeEventFilter(this);
    m_ticker->onFrame = {};
    m_ticker->stop();
    hoverPreview().dismiss();
    // The cells stop their anchors while the controller still exists.
    for (auto& [id, cell] : m_cells)
        delete cell;
    m_cells.clear();
}

ShotShelfCellView* ShotShelfView::cell(const QUuid& id) const
{
    const auto it = m_cells.find(id);
    // Null for an id that has no cell.
    return it == m_cells.end() ? nullptr : it->second;
}

std::vector<ShotShelfCellView*> ShotShelfView::cells() const
{
    // The cells come in content order; ids without a view are skipped.
    std::vector<ShotShelfCellView*> ordered;
    for (const ShotShelfCell& cell : m_content.cells) {
        if (ShotShelfCellView* view = this->cell(cell.capture.id))
            ordered.push_back(view);
    }
    return ordered;
}

ShotHoverWindow* ShotShelfView::hoverWindow() const
{
    // Null before a window is attached and while the top-level has no native window.
    if (!m_hoverWindow || !window()->windowHandle())
        return nullptr;
    return m_hoverWindow.get();
}

double ShotShelfView::animationNow() const
{
    return m_environment.clock.now();
}

bool ShotShelfView::reduceMotion() const
{
    return m_environment.motion.reduceMotion();
}

void ShotShelfView::animate()
{
    m_ticker->start();
}

void ShotShelfView::dismissPreview(bool recheckPointer)
{
    // The hovered id is cleared first, so a later refresh builds content with no hovered cell.
    m_hoveredID.reset();
    hoverPreview().dismiss(std::nullopt, recheckPointer);
}

void ShotShelfView::refresh()
{
    const ShotShelfInputs inputs = ShotShelfInputs::from(m_store);
    const bool canPreview = ShotShelfContent::canPreviewWith(inputs);
    std::vector<QUuid> displayed;
    for (const CaptureResult& capture : ShotShelfContent::displayedCaptures(inputs))
        displayed.push_back(capture.id);
    // The preview is dismissed when previewing stops being possible, or when the displayed ids
    // change in membership or order.
    if (m_hasContent && ((m_content.canPreview && !canPreview) || displayed != m_content.displayedIDs))
        dismissPreview();
    // This compares against the old content before it is replaced; the first refresh always counts
    // as a change.
    const bool targetedChanged = !m_hasContent || m_content.targeted != inputs.isDropTargeted;
    // The current hovered id goes into the new content, so the hover flag survives the rebuild.
    m_content = ShotShelfContent::make(inputs, m_hoveredID);
    m_hasContent = true;
    if (targetedChanged) {
        // Reduced motion, or a hidden shelf, jumps straight to the target with no visible ease.
        m_targeted.setTarget(m_content.targeted ? 1 : 0, animationNow(), reduceMotion() || !isVisible());
        animate();
    }
    apply();
}

void ShotShelfView::apply()
{
    // Header actions are updated in place, found again by their operation.
    std::vector<QAbstractButton*> buttons;
    // Each action takes the first remaining button with the same operation, and that button leaves
    // the old list. Whatever is left afterwards belongs to operations that are gone.
    for (const ShotShelfAction& action : m_content.actions) {
        const auto kept = std::ranges::find_if(m_headerButtons, [&action](QAbstractButton* button) {
            return static_cast<HeaderButton*>(button)->action().operation == action.operation;
        });
        HeaderButton* button = kept == m_headerButtons.end() ? nullptr : static_cast<HeaderButton*>(*kept);
        if (button) {
            button->setAction(action);
            m_headerButtons.erase(kept);
        } else {
            button = new HeaderButton(action, this);
            // The handler reads the button's current action at click time, so an action updated in
            // place still runs its latest form.
            connect(button, &QAbstractButton::clicked, this, [this, button] { runAction(button->action()); });
            button->show();
        }
        buttons.push_back(button);
    }
    for (QAbstractButton* gone : m_headerButtons) {
        gone->hide();
        gone->deleteLater();  // it may be the button whose click runs this
    }
    // The button order now follows the content's actions, which layoutHeader relies on.
    m_headerButtons = std::move(buttons);
    layoutHeader();
    setAccessibleName(m_content.accessibleName);
    setAccessibleDescription(m_content.accessibleHint);
    // The row hides while the drop prompt shows; paintEvent draws the prompt in its place.
    m_row->setVisible(!m_content.showsDropPrompt);
    applyCells();
    update();
}

void ShotShelfView::applyCells()
{
    // Cells are keyed by capture id: a shot keeps its cell (and its picture) while it stays displayed.
    QList<QUuid> keep;
    for (const ShotShelfCell& cell : m_content.cells)
        keep << cell.capture.id;
    // Cells whose shot is no longer displayed are deleted; the others keep their widget and eased
    // state.
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (keep.contains(it->first)) {
            ++it;
            continue;
        }
        delete it->second;
        it = m_cells.erase(it);
    }
    // Pictures stay cached for every capture in the store and every displayed cell; keepOnly drops
    // the rest.
    QList<QUuid> pictures;
    for (const CaptureResult& capture : m_store.captures())
        pictures << capture.id;
    for (const ShotShelfCell& cell : m_content.cells)
        pictures << cell.capture.id;
    images().keepOnly(pictures);

    int x = 0;
    bool animating = false;
    for (const ShotShelfCell& cell : m_content.cells) {
        // Each displayed shot's picture is requested, and the decoded signal repaints its cell
        // when it arrives.
        images().request(cell.capture.id, cell.capture.pngData);
        // operator[] inserts a null entry for a new id, which the next step fills with a new cell.
        ShotShelfCellView*& view = m_cells[cell.capture.id];
        if (!view) {
            view = new ShotShelfCellView(*this, m_strip);
            view->show();
        }
        view->move(x, 0);
        // Raising in turn leaves the children stacked in row order.
        view->raise();  // the row's order is the order of the strip's children, as assistive tools read them
        view->setCell(cell);
        animating = animating || view->isAnimating();
        // Each cell advances x by 72 + 7 = 79, so the third cell sits at 158.
        x += ShotShelfCellView::size.width() + cellSpacing;
    }
    // The trailing gap is trimmed: three cells give 3 × 79 − 7 = 230; no cells give 0.
    m_strip->resize(std::max(0, x - cellSpacing), rowHeight);
    if (animating)
        animate();

    // New shots come into view at the leading edge.
    const std::optional<QUuid> first =
        m_content.displayedIDs.empty() ? std::nullopt : std::optional(m_content.displayedIDs.front());
    // The row scrolls only when the first displayed id changes: to the scroll bar's maximum in
    // right-to-left layouts, to 0 otherwise. An empty row just clears m_firstID.
    if (first != m_firstID) {
        m_firstID = first;
        if (first)
            m_row->horizontalScrollBar()->setValue(layoutDirection() == Qt::RightToLeft
                                                       ? m_row->horizontalScrollBar()->maximum()
                                                       : 0);
    }
}

void ShotShelfView::layoutHeader()
{
    // Buttons are placed right to left from the last, with 5-point gaps, so the last action ends
    // at the right padding.
    int right = width() - paddingH;
    for (auto it = m_headerButtons.rbegin(); it != m_headerButtons.rend(); ++it) {
        right -= (*it)->width();
        (*it)->move(right, paddingV);
        right -= 5;
    }
    // The row spans the width minus both paddings, and never goes below zero.
    m_row->setGeometry(paddingH, rowTop, std::max(0, width() - 2 * paddingH), rowHeight);
}

void ShotShelfView::runAction(const ShotShelfAction& action)
{
    // Any header action first dismisses the hover preview, as clicks and removals do.
    dismissPreview();
    switch (action.operation) {
    case ShotShelfAction::Operation::beginSelection:
        m_store.beginShelfSelection();
        break;
    case ShotShelfAction::Operation::selectAll:
        m_store.selectAllShelfShots();
        break;
    case ShotShelfAction::Operation::endSelection:
        m_store.endShelfSelection();
        break;
    }
}

void ShotShelfView::thumbnailClicked(const QUuid& id)
{
    // A click does not move the pointer: the shot under it is hovered again (with the hints of the new
    // selection, and Ctrl+C claimed once its batch is ready) without waiting for a move. A click that
    // opens the shot's page leaves no shot to hover.
    dismissPreview(true);
    // The modifiers come from m_modifiers, not from the keyboard's state now.
    const Qt::KeyboardModifiers modifiers = m_modifiers();
    m_store.handleShelfClick(id, modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier));
}

void ShotShelfView::removeClicked(const QUuid& id)
{
    dismissPreview();
    m_store.removeCapture(id);
}

void ShotShelfView::hoverChanged(const QUuid& id, bool hovering)
{
    // reduceShelfHover combines the previous hovered id with this report; an unchanged result does
    // nothing.
    const std::optional<QUuid> hovered = reduceShelfHover(m_hoveredID, id, hovering);
    if (hovered == m_hoveredID)
        return;
    m_hoveredID = hovered;
    // Only the hover flags change: the cells take their new look without rebuilding the row.
    for (ShotShelfCell& cell : m_content.cells) {
        // A cell counts as hovered only while the content allows previews.
        const bool flag = m_content.canPreview && m_hoveredID == cell.capture.id;
        if (cell.isHovered == flag)
            continue;
        cell.isHovered = flag;
        if (ShotShelfCellView* view = this->cell(cell.capture.id))
            view->setCell(cell);
    }
    animate();
}

bool ShotShelfView::copyShot(const QUuid& id, bool isIncoming)
{
    // Whether previews are allowed is checked again from the store, not from the possibly stale
    // content. Incoming shots are never copied.
    if (!ShotShelfContent::canPreviewWith(ShotShelfInputs::from(m_store)) || isIncoming)
        return false;
    return m_store.copyShelfShot(id);
}

void ShotShelfView::step()
{
    const double now = animationNow();
    // The shelf keeps moving while its drop highlight or any cell is still easing.
    bool moving = !m_targeted.isSettled(now);
    for (ShotShelfCellView* cell : cells()) {
        // Every thumbnail repaints each frame, so its eased levels are read afresh.
        cell->thumbnailButton()->update();
        moving = moving || cell->isAnimating();
    }
    update();
    // The ticker stops once all have settled; animate starts it again.
    if (!moving)
        m_ticker->stop();
}

void ShotShelfView::attachToWindow()
{
    QWidget* top = window();
    // Nothing happens for the same window. Otherwise the preview is dismissed and the old hover
    // window dropped before the new top-level is watched.
    if (top == m_attachedWindow)
        return;
    hoverPreview().dismiss();
    m_hoverWindow.reset();
    m_attachedWindow = top;
    if (top)
        m_hoverWindow = m_environment.shelfHover.watchWindow(*top);
}

void ShotShelfView::showEvent(QShowEvent*)
{
    attachToWindow();
    // The application-wide filter is installed once per show.
    if (!m_keysInstalled) {
        qApp->installEventFilter(this);
        m_keysInstalled = true;
    }
    for (ShotShelfCellView* cell : cells())
        cell->anchor().windowChanged(true);
    // Recording the first id now keeps applyCells from scrolling again for a shot that was already
    // first.
    if (!m_firstID && !m_content.displayedIDs.empty())
        m_firstID = m_content.displayedIDs.front();
    // Each show starts the row at scroll position 0.
    m_row->horizontalScrollBar()->setValue(0);
}

void ShotShelfView::hideEvent(QHideEvent*)
{
    dismissPreview();
    // The filter is removed on hide, so keys are not judged while the shelf is hidden.
    if (m_keysInstalled) {
        qApp->removeEventFilter(this);
        m_keysInstalled = false;
    }
}

bool ShotShelfView::event(QEvent* event)
{
    // Only a visible shelf reattaches; a hidden one attaches at its next show.
    if (event->type() == QEvent::ParentChange && isVisible())
        attachToWindow();
    return QWidget::event(event);
}

void ShotShelfView::resizeEvent(QResizeEvent*)
{
    layoutHeader();
}

bool ShotShelfView::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are judged; all other events pass untouched.
    if (event->type() == QEvent::KeyPress)
        return handleKey(watched, static_cast<QKeyEvent*>(event));
    return false;
}

bool ShotShelfView::handleKey(QObject* watched, QKeyEvent* event)
{
    // A key press that no widget takes climbs from the focus widget to its window, passing this filter at
    // every step; it is judged once, at the first widget. A later press may well reuse the same address,
    // so a step counts as the same climb only when it reaches the last receiver's parent with the same key.
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver)
        return false;
    Judged& last = m_lastKeyPress;
    // A later step of the same climb returns the first decision instead of judging again, and
    // moves the receiver along so the next step can match too.
    if (event == last.event && last.receiver && receiver == last.receiver->parentWidget()
        && event->timestamp() == last.timestamp && event->key() == last.key
        && event->modifiers() == last.modifiers && event->isAutoRepeat() == last.isAutoRepeat) {
        last.receiver = receiver;
        return last.consumed;
    }

    const QWidget* focus = QApplication::focusWidget();
    const auto* combo = qobject_cast<const QComboBox*>(focus);
    ShelfKeyContext context;
    // The context states whether this shelf's window exists and has the keyboard, whether the
    // event belongs to that window, and the store's page and selection state.
    context.inWindow = window()->windowHandle() != nullptr;
    context.eventForThatWindow = receiver->window() == window();
    context.windowHasKeyboard = QApplication::activeWindow() == window();
    context.isExpanded = m_store.isExpanded();
    context.onShelfPage = m_store.page() == NotchPage::shelf;
    context.isSelectingShots = m_store.isSelectingShots();
    context.isRecordingShortcut = m_store.isRecordingShortcut();
    // Text is taken to have focus for line, text, plain-text and spin-box editors, and for
    // editable combo boxes only.
    context.textHasFocus = qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus)
        || qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus)
        || (combo && combo->isEditable());
    context.selectedShotCount = m_store.selectedShotCount();
    // The shelf key is chosen from both the native scan code and Qt's key.
    const ShelfKeyPress press{shelfKeyFor(event->nativeScanCode(), event->key()), event->modifiers(),
                              event->isAutoRepeat()};
    bool consumed = false;
    switch (decideShelfKey(context, press)) {
    case ShelfKeyAction::pass:
        break;
    case ShelfKeyAction::swallow:
        consumed = true;
        break;
    case ShelfKeyAction::selectAll:
        m_store.selectAllShelfShots();
        consumed = true;
        break;
    case ShelfKeyAction::copy:
        // Copy consumes the key only when the store reports that it copied.
        consumed = m_store.copyShelfSelection();
        break;
    }
    // Each judged press is remembered for the rest of its climb.
    last = {event, receiver, event->timestamp(), event->key(), event->modifiers(), event->isAutoRepeat(), consumed};
    return consumed;
}

void ShotShelfView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // t is the eased drop highlight, from 0 (none) to 1 (targeted).
    const double t = m_targeted.value(animationNow());

    // Container: kept between paints, drawn again only while the drop highlight moves or the size changes.
    m_container.draw(painter, size(), t, [t, box = QRectF(rect())](QPainter& container) {
        container.setRenderHint(QPainter::Antialiasing);
        // The fill and border blend toward the accent as t rises; the border turns dashed past
        // halfway.
        container.fillPath(ContinuousCorners::roundedRect(box, 11),
                           NotchStyle::mix(NotchStyle::subtle(), NotchStyle::accent(0.08), t));
        QPen border(NotchStyle::mix(NotchStyle::border(), NotchStyle::accent(0.9), t), 1);
        if (t > 0.5)
            border.setDashPattern({4, 4});
        container.setPen(border);
        container.setBrush(Qt::NoBrush);
        container.drawPath(ContinuousCorners::insideStroke(box, CornerRadii::uniform(11), 1));
    });

    // Header: symbol, title, then the count before the actions.
    const QColor foreground = NotchStyle::mix(NotchStyle::white(0.45), NotchStyle::accent(), t);
    const QRectF header(paddingH, paddingV, width() - 2 * paddingH, headerHeight);
    Symbols::paint(painter, QRectF(header.left(), header.top(), 10, headerHeight), m_content.headerSymbol, 8,
                   foreground);
    const QFont titleFont = Fonts::monospaced(8, QFont::DemiBold, 0.8);
    painter.setFont(titleFont);
    painter.setPen(foreground);
    // The title gets the header's left half, after the 10-point symbol and a 5-point gap.
    const QRectF titleBox(header.left() + 15, header.top(), header.width() / 2, headerHeight);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_content.headerTitle);
    if (m_content.headerCount) {
        // The count ends left of the action buttons, allowing 5 points per button: buttons 44 and
        // 30 wide move it 84 points in from the right.
        double right = header.right();
        for (const QAbstractButton* button : m_headerButtons)
            right -= button->width() + 5;
        painter.setFont(headerFont());
        painter.drawText(QRectF(header.left(), header.top(), right - header.left(), headerHeight),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, *m_content.headerCount);
    }

    // The drop prompt in the row area.
    if (m_content.showsDropPrompt) {
        // The prompt turns accent only while targeted and no capture is landing.
        const bool targeted = m_content.targeted && !m_store.isLandingCapture();
        const QRectF row(paddingH, rowTop, width() - 2 * paddingH, rowHeight);
        Symbols::paint(painter, QRectF(row.left(), row.top(), 18, row.height()), m_content.promptSymbol, 16,
                       targeted ? NotchStyle::accent() : NotchStyle::white(0.35));
        const QFont first = Fonts::system(11, QFont::Medium);
        const QFont second = Fonts::system(10);
        const double firstHeight = QFontMetricsF(first).height();
        const double secondHeight = QFontMetricsF(second).height();
        // The two lines and their 2-point gap are centred as one block: heights 14 and 13 give 29,
        // so the block starts 14.5 above the row's centre.
        const double top = row.center().y() - (firstHeight + 2 + secondHeight) / 2;
        // The text starts past the 18-point symbol and a 10-point gap.
        const double left = row.left() + 18 + 10;
        painter.setFont(first);
        painter.setPen(targeted ? NotchStyle::accent() : NotchStyle::white(0.75));
        painter.drawText(QRectF(left, top, row.right() - left, firstHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         m_content.promptTitle);
        painter.setFont(second);
        painter.setPen(NotchStyle::white(0.4));
        painter.drawText(QRectF(left, top + firstHeight + 2, row.right() - left, secondHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, m_content.promptDetail);
    }
}

}  // namespace corvalume
