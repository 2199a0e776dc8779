/*
 * Shows the framed content of a capture's detail page as a stack of three panes, screenshot, text
 * and tree, each with an inner stack that switches between content and placeholders. setInputs
 * stores the capture, tab and flags, refreshes all three panes and shows the tab's pane; each pane
 * keeps the capture id it last built for and rebuilds only when the id changes. The screenshot is
 * decoded on the global thread pool and the result comes back through a shared Mailbox whose
 * scheduler the destructor clears under its mutex, so a decode that ends after the view is gone
 * posts nothing. Every edit of the tree search field refilters the tree through applyFilter.
 */
#include "Views/CapturePreviewView.h"

#include "Support/Scheduler.h"
#include "Support/ScreenshotImage.h"
#include "Support/ShortTime.h"
#include "Views/AccessibleControl.h"
#include "Views/CapturePreviewContent.h"
#include "Views/CaptureViewParts.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchActionButton.h"
#include "Views/NotchStyle.h"
#include "Views/ReadOnlyCaptureTextView.h"
#include "Views/SafeText.h"
#include "Views/SettingsControls.h"
#include "Views/Symbols.h"
#include "Views/SymbolTextButton.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextEdit>
#include <QThreadPool>
#include <QWheelEvent>
#include <QResizeEvent>

#include <cmath>

#include <mutex>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// Line spacing of the permission panel's explanation.
constexpr int explanationLineSpacing = 3;

// The screenshot drawn fitted and centred with an 8-pixel margin.
class ImageArea final : public QWidget, public AccessibleControl {
public:
    explicit ImageArea(QWidget* parent) : QWidget(parent), AccessibleControl(this, AccessibleRole::image)
    {
        // Expanding takes the height left over by the info bar; the 1 × 1 minimum lets the layout
        // shrink it almost to nothing, and screenshotFrame still returns at least 1 × 1.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(1, 1);
    }

    void setImage(const QImage& image)
    {
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A null image draws nothing, so the area stays empty while it is cleared or decoding.
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The frame is recomputed from the current size on every paint, so a resize refits the
        // image without stored geometry.
        painter.drawImage(screenshotFrame(QSizeF(size()), QSizeF(m_image.size())), m_image);
    }

private:
    QImage m_image;
};

// A section's heading row: the title with open tracking, the character count at the right, a faint
// background and a hairline under it.
class SectionHeading final : public QWidget, public AccessibleControl {
public:
    SectionHeading(const QString& title, const QString& detail, QWidget* parent)
        : QWidget(parent), AccessibleControl(this, AccessibleRole::label), m_title(title), m_detail(detail)
    {
        setFixedHeight(30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Screen readers hear both parts, as in "IMPORTED TEXT, 1,234 characters".
        setAccessibleName(title + u", "_s + detail);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), NotchStyle::white(0.025));
        painter.fillRect(QRect(0, height() - 1, width(), 1), NotchStyle::border());
        // Title and count share one row inset 12 from each side, one aligned left and one right.
        const QRect row = rect().adjusted(12, 0, -12, 0);
        painter.setPen(NotchStyle::white(0.4));
        painter.setFont(Fonts::monospaced(8, QFont::Medium, 0.7));
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, m_title);
        painter.setFont(Fonts::monospaced(8, QFont::Medium));
        painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, m_detail);
    }

private:
    QString m_title;
    QString m_detail;
};

// A section's text: selectable, wrapped to the width, 4 pixels between lines, as tall as its text. Its
// document is laid out once per width (a label would lay a long text out again at every size question of
// the scroll view).
class SectionBody final : public QTextEdit {
public:
    static constexpr qreal lineSpacing = 4;

    SectionBody(const QString& text, QWidget* parent) : QTextEdit(parent)
    {
        parts::setUpReadOnlyText(*this, text, Fonts::system(12), NotchStyle::white(0.83), 14, lineSpacing);
        // Ignored horizontally so the scroll view sets the width and the text wraps to it; fixed
        // vertically at the measured height.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    // Width 0 asks for no width; the height is the measured document height.
    QSize sizeHint() const override { return {0, m_height}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The text is laid out by the text edit for its own width only; the height follows it.
    void resizeEvent(QResizeEvent* event) override
    {
        QTextEdit::resizeEvent(event);
        // A change of height alone needs no new measure once a height is known; the first resize
        // always measures because m_height starts at 0.
        if (event->size().width() == event->oldSize().width() && m_height > 0)
            return;
        // Rounded up so a fractional height such as 101.3 becomes 102 and the last line is not
        // clipped.
        const int height = int(std::ceil(document()->size().height()));
        if (height != m_height) {
            m_height = height;
            // Tells the column's layout about the new height; the resize this causes keeps the
            // width and so returns early above.
            updateGeometry();
        }
    }
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }  // the tab's scroll view scrolls

private:
    int m_height = 0;
};

// The clear button of the tree search: a filled circled cross.
class ClearButton final : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(18, 18);
        setCursor(Qt::ArrowCursor);
        // A click on the cross does not take keyboard focus.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(u"Clear tree search"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Symbols::paint(painter, QRectF(rect()), u"xmark.circle.fill", 13, NotchStyle::white(0.4));
    }
};

// The hairline around the framed content, drawn above it.
class FrameBorder final : public QWidget {
public:
    // Clicks pass through the border, which lies above the content.
    explicit FrameBorder(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(NotchStyle::border(), 1));
        painter.drawPath(ContinuousCorners::insideStroke(rect(), CornerRadii::uniform(CapturePreviewView::cornerRadius), 1));
    }
};

QWidget* infoItem(const QString& text, QWidget* parent)
{
    // Returned as QWidget; the size and time items are cast back to QLabel to set their text.
    QLabel* label = parts::textLabel(Fonts::monospaced(9), NotchStyle::white(0.4), parent);
    label->setText(text);
    return label;
}

struct DecodedScreenshot {
    QImage image;
    QSize pixels;
};

// Runs on a pool thread. The pixel size is read from the PNG header apart from decoding, so it is
// the full size while the image may be decoded smaller to fit `bound`; a reader that cannot tell
// the size gives an invalid size, and the size label then stays hidden.
DecodedScreenshot decode(const QByteArray& png, QSize bound)
{
    DecodedScreenshot result;
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    result.pixels = QImageReader(&buffer).size();
    result.image = ScreenshotImage::decode(png, bound);
    return result;
}

}  // namespace

// Shared between the view and its decode tasks, so it lives as long as whichever ends last; the
// mutex keeps the destructor's clearing and a task's post from overlapping.
struct CapturePreviewView::Mailbox {
    std::mutex mutex;
    Scheduler* scheduler = nullptr;  // null once the view is gone
};

// --- TreeSearchField

TreeSearchField::TreeSearchField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setFont(Fonts::system(11));
    setPlaceholderText(u"Find in accessibility tree"_s);
    setAccessibleName(u"Find in accessibility tree"_s);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, NotchStyle::white(0.35));
    setPalette(palette);
    setAutoFillBackground(false);
}

void TreeSearchField::mousePressEvent(QMouseEvent* event)
{
    // An inactive window is activated first so the click can give the field keyboard focus; the
    // base handler then places the cursor.
    if (QWidget* top = window(); top && !top->isActiveWindow())
        top->activateWindow();
    setFocus(Qt::MouseFocusReason);
    QLineEdit::mousePressEvent(event);
}

// --- CapturePreviewView

CapturePreviewView::CapturePreviewView(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_scheduler(scheduler), m_mailbox(std::make_shared<Mailbox>())
{
    // Set before any decode can start.
    m_mailbox->scheduler = &scheduler;
    setObjectName(u"detail.preview"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_stack = new QStackedLayout(this);
    // The 1-pixel margins leave room for the border hairline drawn over the edge.
    m_stack->setContentsMargins(1, 1, 1, 1);
    // Panes are added in tab order, screenshot, text, tree, so indexes 0 to 2 match the tab values
    // setInputs selects by.
    buildScreenshotPane();
    buildTextPane();
    buildTreePane();
    // Created last; resizeEvent keeps it sized to the view and above the panes.
    m_border = new FrameBorder(this);
}

CapturePreviewView::~CapturePreviewView()
{
    // Clearing under the lock makes a task that already saw the scheduler finish posting first;
    // any later task sees null and posts nothing.
    const std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->scheduler = nullptr;
}

void CapturePreviewView::buildScreenshotPane()
{
    m_screenshotPane = new QWidget(this);
    m_screenshotStack = new QStackedLayout(m_screenshotPane);

    m_screenshotRows = new QWidget(m_screenshotPane);
    auto* rows = new QVBoxLayout(m_screenshotRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_imageArea = new ImageArea(m_screenshotRows);
    m_imageArea->setObjectName(u"detail.screenshot.image"_s);
    rows->addWidget(m_imageArea, 1);
    rows->addWidget(new parts::Divider(m_screenshotRows));
    auto* bar = new QWidget(m_screenshotRows);
    bar->setObjectName(u"detail.screenshot.info"_s);
    bar->setFixedHeight(27);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(11, 0, 11, 0);
    barRow->setSpacing(5);
    barRow->addWidget(parts::symbolLabel(u"photo"_s, 9, NotchStyle::white(0.4), bar));
    m_sizeItem = infoItem(QString(), bar);
    m_sizeItem->setObjectName(u"detail.screenshot.size"_s);
    barRow->addWidget(m_sizeItem);
    barRow->addWidget(infoItem(u"\u00b7 PNG"_s, bar));
    barRow->addStretch(1);
    m_timeItem = infoItem(QString(), bar);
    m_timeItem->setObjectName(u"detail.screenshot.time"_s);
    barRow->addWidget(m_timeItem);
    rows->addWidget(bar);

    m_noScreenshot = new parts::PreviewUnavailableView(PreviewPlaceholder::noScreenshot(), m_screenshotPane);
    m_noScreenshot->setObjectName(u"detail.screenshot.placeholder"_s);
    // An empty page shown while a decode is in flight.
    m_decoding = new QWidget(m_screenshotPane);
    m_screenshotStack->addWidget(m_screenshotRows);
    m_screenshotStack->addWidget(m_noScreenshot);
    m_screenshotStack->addWidget(m_decoding);
    m_stack->addWidget(m_screenshotPane);
}

void CapturePreviewView::buildTextPane()
{
    auto* pane = new QWidget(this);
    m_textStack = new QStackedLayout(pane);
    m_textPane = new QScrollArea(pane);
    m_textPane->setObjectName(u"detail.text.scroll"_s);
    parts::makeTransparent(*m_textPane);
    m_textPane->setWidgetResizable(true);
    // No horizontal scrolling; section bodies wrap to the width instead.
    m_textPane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_noText = new parts::PreviewUnavailableView(PreviewPlaceholder::noReadableText(), pane);
    m_noText->setObjectName(u"detail.text.placeholder"_s);
    m_textStack->addWidget(m_textPane);
    m_textStack->addWidget(m_noText);
    m_stack->addWidget(pane);
}

void CapturePreviewView::buildTreePane()
{
    m_treePane = new QWidget(this);
    m_treeStack = new QStackedLayout(m_treePane);

    m_dropPlaceholder = new parts::PreviewUnavailableView(PreviewPlaceholder::dropWithoutTree(), m_treePane);
    m_dropPlaceholder->setObjectName(u"detail.tree.drop"_s);

    // The permission panel.
    auto* panelScroll = new QScrollArea(m_treePane);
    panelScroll->setObjectName(u"detail.tree.permission"_s);
    parts::makeTransparent(*panelScroll);
    panelScroll->setWidgetResizable(true);
    panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent until setWidget below takes it into the scroll area.
    m_accessPanel = new QWidget;
    auto* panel = new QVBoxLayout(m_accessPanel);
    panel->setContentsMargins(16, 16, 16, 16);
    panel->setSpacing(11);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    // Symbol and title start empty; updateTree fills them by these object names, so the names here
    // and there must agree.
    QLabel* headingSymbol = parts::symbolLabel(QString(), 13, NotchStyle::white(0.85), m_accessPanel);
    headingSymbol->setObjectName(u"detail.tree.permission.symbol"_s);
    QLabel* headingTitle = parts::textLabel(Fonts::system(12, QFont::Medium), NotchStyle::white(0.85), m_accessPanel);
    headingTitle->setObjectName(u"detail.tree.permission.title"_s);
    heading->addWidget(headingSymbol);
    heading->addWidget(headingTitle, 1);
    panel->addLayout(heading);
    auto* explanation = new SettingsControls::WrappingLabel(QString(), Fonts::system(11), NotchStyle::white(0.5),
                                                            m_accessPanel);
    explanation->setObjectName(u"detail.tree.permission.explanation"_s);
    explanation->setLineSpacing(explanationLineSpacing);
    panel->addWidget(explanation);
    auto* button = new NotchActionButton(QString(), false, m_accessPanel);
    button->setObjectName(u"detail.tree.permission.button"_s);
    // The click rebuilds the panel from the current flags, so it runs the step that matches what
    // the panel shows; an unset callback does nothing.
    connect(button, &QAbstractButton::clicked, this, [this] {
        const AccessibilityPanelContent content = accessibilityPanel(m_capture, m_accessibilityGranted, m_isCapturing);
        const auto& action = content.action == AccessibilityPanelContent::Action::enableAccessibility
            ? enableAccessibility : captureAgain;
        if (action)
            action();
    });
    panel->addWidget(button, 0, Qt::AlignLeft);
    QLabel* note = parts::textLabel(Fonts::system(10), NotchStyle::white(0.35), m_accessPanel, true);
    note->setObjectName(u"detail.tree.permission.note"_s);
    panel->addWidget(note);
    panel->addStretch(1);
    panelScroll->setWidget(m_accessPanel);

    // The browser: search bar, divider, the filtered tree.
    m_browser = new QWidget(m_treePane);
    auto* browser = new QVBoxLayout(m_browser);
    browser->setContentsMargins(0, 0, 0, 0);
    browser->setSpacing(0);
    auto* bar = new QWidget(m_browser);
    bar->setFixedHeight(34);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(11, 0, 11, 0);
    barRow->setSpacing(7);
    barRow->addWidget(parts::symbolLabel(u"magnifyingglass"_s, 12, NotchStyle::white(0.35), bar));
    m_search = new TreeSearchField(bar);
    m_search->setObjectName(u"detail.tree.search"_s);
    barRow->addWidget(m_search, 1);
    m_clear = new ClearButton(bar);
    m_clear->setObjectName(u"detail.tree.clear"_s);
    barRow->addWidget(m_clear);
    QLabel* count = parts::textLabel(Fonts::monospaced(9), NotchStyle::white(0.35), bar);
    count->setObjectName(u"detail.tree.count"_s);
    count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_count = count;
    // Count and clear button share the bar's right end; applyFilter shows exactly one of them.
    barRow->addWidget(m_count);
    browser->addWidget(bar);
    browser->addWidget(new parts::Divider(m_browser));
    auto* results = new QWidget(m_browser);
    m_resultStack = new QStackedLayout(results);
    m_treeView = new ReadOnlyCaptureTextView(results);
    m_treeView->setObjectName(u"detail.tree.text"_s);
    m_noMatches = new parts::PreviewUnavailableView(PreviewPlaceholder::noMatchingElements(), results);
    m_noMatches->setObjectName(u"detail.tree.noMatches"_s);
    m_resultStack->addWidget(m_treeView);
    m_resultStack->addWidget(m_noMatches);
    browser->addWidget(results, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    // Clearing a non-empty field emits textChanged, which refilters the tree.
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_search->clear(); });

    // Added as drop, permission panel, browser: updateTree selects the permission panel by index
    // 1.
    m_treeStack->addWidget(m_dropPlaceholder);
    m_treeStack->addWidget(panelScroll);
    m_treeStack->addWidget(m_browser);
    m_stack->addWidget(m_treePane);
}

void CapturePreviewView::setInputs(const CaptureResult& capture, CaptureTab tab, bool accessibilityGranted,
                                   bool isCapturing)
{
    // Another capture starts with an empty tree search; the first one finds it empty anyway.
    if (m_hasCapture && capture.id != m_capture.id)
        m_search->clear();
    m_capture = capture;
    m_hasCapture = true;
    m_tab = tab;
    m_accessibilityGranted = accessibilityGranted;
    m_isCapturing = isCapturing;
    // All three panes are refreshed on each call, not only the shown one.
    updateScreenshot();
    updateText();
    updateTree();
    // Works because the panes were added in tab order.
    m_stack->setCurrentIndex(int(tab.value()));
}

QString CapturePreviewView::treeSearch() const
{
    return m_search->text();
}

void CapturePreviewView::setTreeSearch(const QString& query)
{
    m_search->setText(query);
}

void CapturePreviewView::updateScreenshot()
{
    // Time and accessible name follow each call; the image itself only a new capture id.
    static_cast<QLabel*>(m_timeItem)->setText(shortTimeText(m_capture.date));
    m_imageArea->setAccessibleName(screenshotAccessibleName(m_capture));
    // Same capture: the shown image or the decode in flight stays.
    if (m_capture.id == m_imageID)
        return;
    m_imageID = m_capture.id;
    // Drops the previous image at once so it never shows under another capture.
    m_image = QImage();
    static_cast<ImageArea*>(m_imageArea)->setImage(QImage());
    m_imageSettled = false;
    // Missing or empty PNG data shows the placeholder without starting a decode.
    if (!m_capture.pngData || m_capture.pngData->isEmpty()) {
        m_imageSettled = true;
        m_screenshotStack->setCurrentWidget(m_noScreenshot);
        return;
    }
    m_screenshotStack->setCurrentWidget(m_decoding);
    decodeScreenshot();
}

void CapturePreviewView::decodeScreenshot()
{
    const QPointer<CapturePreviewView> self(this);
    const QUuid id = m_imageID;
    // The task gets its own PNG bytes, id and bound, so it never reads the view's members from the
    // pool thread.
    const QByteArray png = *m_capture.pngData;
    // Decoded for the device pixel ratio at request time; a later change of screen does not decode
    // again.
    const QSize bound = screenshotDecodeBound(devicePixelRatioF());
    QThreadPool::globalInstance()->start([self, id, png, bound, mailbox = m_mailbox] {
        DecodedScreenshot decoded = decode(png, bound);
        const std::lock_guard lock(mailbox->mutex);
        // Once the destructor has cleared the scheduler the result is dropped.
        if (!mailbox->scheduler)
            return;  // the view is gone
        mailbox->scheduler->post([self, id, decoded = std::move(decoded)] {
            // Example: capture A is decoding when capture B arrives and m_imageID becomes B; A's
            // result then finds a different id and is ignored.
            if (!self || self->m_imageID != id)
                return;  // another capture came in meanwhile
            self->m_imageSettled = true;
            // PNG data that fails to decode shows the same placeholder as a capture without any.
            if (decoded.image.isNull()) {
                self->m_screenshotStack->setCurrentWidget(self->m_noScreenshot);
                return;
            }
            self->m_image = decoded.image;
            static_cast<ImageArea*>(self->m_imageArea)->setImage(decoded.image);
            const QString size = screenshotSizeText(decoded.pixels);
            static_cast<QLabel*>(self->m_sizeItem)->setText(size);
            // The size label is hidden when the header gave no usable size.
            self->m_sizeItem->setVisible(!size.isEmpty());
            self->m_screenshotStack->setCurrentWidget(self->m_screenshotRows);
        });
    });
}

void CapturePreviewView::updateText()
{
    // Rebuilds for a new id or when no column has been built yet; a capture without text leaves
    // m_sections as it was, so with none built its sections are worked out again on each call.
    if (m_capture.id == m_textID && m_sections)
        return;
    m_textID = m_capture.id;
    const std::vector<TextSectionContent> sections = textSections(m_capture);
    if (sections.empty()) {
        m_textStack->setCurrentWidget(m_noText);
        return;
    }
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const TextSectionContent& section : sections) {
        layout->addWidget(new SectionHeading(section.title, section.detail, column));
        auto* body = new SectionBody(section.text, column);
        body->setObjectName(u"detail.text.section"_s);
        body->setAccessibleName(section.title);
        layout->addWidget(body);
    }
    layout->addStretch(1);
    m_textPane->setWidget(column);  // deletes the previous column
    m_sections = column;
    // A new capture's text starts at the top.
    m_textPane->verticalScrollBar()->setValue(0);
    m_textStack->setCurrentWidget(m_textPane);
}

void CapturePreviewView::updateTree()
{
    // The placeholder and permission panel are refreshed on each call, as the flags can change for
    // the same capture; the browser's tree text only on a new id.
    switch (treeTabKind(m_capture)) {
    case TreeTabKind::dropPlaceholder:
        m_treeStack->setCurrentWidget(m_dropPlaceholder);
        return;
    case TreeTabKind::accessibilityPanel: {
        const AccessibilityPanelContent content = accessibilityPanel(m_capture, m_accessibilityGranted, m_isCapturing);
        // The labels are found by the object names given in buildTreePane.
        m_accessPanel->findChild<QLabel*>(u"detail.tree.permission.symbol"_s)->setText(Symbols::glyph(content.symbol));
        m_accessPanel->findChild<QLabel*>(u"detail.tree.permission.title"_s)->setText(content.title);
        m_accessPanel->findChild<SettingsControls::WrappingLabel*>(u"detail.tree.permission.explanation"_s)
            ->setText(content.explanation);
        auto* button = m_accessPanel->findChild<NotchActionButton*>(u"detail.tree.permission.button"_s);
        button->setText(content.buttonTitle);
        button->setSymbol(content.buttonSymbol);
        button->setAccessibleName(content.buttonTitle);
        button->setEnabled(content.buttonEnabled);
        auto* note = m_accessPanel->findChild<QLabel*>(u"detail.tree.permission.note"_s);
        note->setText(content.note);
        note->setVisible(!content.note.isEmpty());
        // Index 1 is the permission panel's scroll area.
        m_treeStack->setCurrentWidget(m_treeStack->widget(1));
        return;
    }
    case TreeTabKind::browser:
        break;
    }
    // The tree text and element count are cached per capture; m_treeID stays null until a capture
    // with a tree arrives.
    if (m_capture.id != m_treeID) {
        m_treeID = m_capture.id;
        m_treeText = m_capture.treeText();
        static_cast<QLabel*>(m_count)->setText(elementCountText(m_capture.elementCount()));
    }
    m_treeStack->setCurrentWidget(m_browser);
    // Refilters even for the same capture, since the query may have changed.
    applyFilter();
}

void CapturePreviewView::applyFilter()
{
    const QString raw = m_search->text();
    // Any raw text shows the clear button, even spaces only, though the filter trims them away and
    // shows the whole tree.
    const bool clear = showsClearButton(raw);
    m_clear->setVisible(clear);
    m_count->setVisible(!clear);
    // Before any capture with a tree only the bar is updated.
    if (m_treeID.isNull())
        return;
    m_shownTree = filteredTree(m_treeText, raw);
    // With a blank query this happens only when the tree text itself is empty.
    if (m_shownTree.isEmpty()) {
        m_resultStack->setCurrentWidget(m_noMatches);
        return;
    }
    m_treeView->setContent(m_shownTree);
    m_resultStack->setCurrentWidget(m_treeView);
}

void CapturePreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the faint background is filled here; FrameBorder draws the outline above the panes.
    painter.fillPath(ContinuousCorners::roundedRect(QRectF(rect()), cornerRadius), NotchStyle::white(0.035));
}

void CapturePreviewView::resizeEvent(QResizeEvent*)
{
    // Raised on each resize so the border stays above the stack's pages.
    m_border->setGeometry(rect());
    m_border->raise();
}

}  // namespace corvalume
