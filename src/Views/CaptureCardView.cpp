/*
 * Builds the floating capture card as a fixed-size widget with three rows: a header with the app
 * icon, two elided lines and a dismiss button; a 128-high screenshot area; and a footer with a
 * spinner or status symbol, the status text and the add button. The constructor lays everything
 * out once and wires the two buttons to the store's dismiss and accept calls. setCapture keeps the
 * capture and passes it, the screenshot and the drag callbacks to the drag view. refresh then
 * recomputes every visible state from CaptureCardContent. It runs on construction, after each
 * setCapture and whenever the store's capturing state changes.
 */
#include "Views/CaptureCardView.h"

#include "Presentation/CaptureCardContent.h"
#include "Stores/CaptureStore.h"
#include "Support/FrameTicker.h"
#include "Views/ApplicationIcon.h"
#include "Views/CaptureDragImageView.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/Symbols.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// The column's margin on all four sides, which leaves 244 × 194 inside the 268 × 218 card.
constexpr int padding = 12;
// cardRadius shapes the card's fill and border; areaRadius shapes the screenshot area's mask and
// hairline.
constexpr double cardRadius = 16;
constexpr double areaRadius = 9;

// Plain-text format means capture-derived text is shown as typed, never read as markup. The colour
// goes through the palette's WindowText role, which is the role QLabel draws its text with.
QLabel* textLabel(int pixelSize, QFont::Weight weight, const QColor& colour)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::system(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A header line: one line, cut with an ellipsis at whatever width the layout gives it.
class OneLineLabel final : public QLabel {
public:
    // m_line keeps the full text, and the shown text is always an elided copy of it, so a later
    // width can show more or less of the same line.
    void setLine(const QString& line)
    {
        m_line = line;
        elide();
    }

protected:
    // Each new width from the layout elides the stored line again.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Elides against the contents rect, so any frame or margin is left out of the available width.
    void elide() { setText(elideCardLine(m_line, QFontMetricsF(font()), contentsRect().width())); }

    QString m_line;
};

OneLineLabel* oneLineLabel(int pixelSize, QFont::Weight weight, const QColor& colour)
{
    auto* label = new OneLineLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::system(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // The layout sets the width; the text follows it, never the other way round.
    label->setMinimumWidth(0);
    // With the horizontal policy Ignored, the full text's size hint cannot widen the header; the
    // label takes whatever width the row leaves.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// A button drawn as a symbol alone; its whole square takes the press.
class SymbolButton final : public QAbstractButton {
public:
    // Fixed at 20 × 20 whatever the symbol size, so the press target does not depend on the glyph.
    // NoFocus keeps a click from taking keyboard focus.
    SymbolButton(QString symbol, qreal pixelSize, QColor colour) : m_symbol(std::move(symbol)), m_size(pixelSize), m_colour(colour)
    {
        setFixedSize(20, 20);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Symbols::paint(painter, rect(), m_symbol, m_size, m_colour);
    }

private:
    QString m_symbol;
    qreal m_size;
    QColor m_colour;
};

// "Add to shelf": the accent label on a faint accent fill, dimmed while disabled.
class AddButton final : public QAbstractButton {
public:
    AddButton()
    {
        setText(u"Add to shelf"_s);
        setFont(Fonts::system(9, QFont::DemiBold));
        setFixedHeight(24);
        // The width is the label's advance plus 16, i.e. 8 on each side; a 70-px label gives an
        // 86-px button.
        setFixedWidth(QFontMetrics(font()).horizontalAdvance(text()) + 16);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity covers both the fill and the text, so a disabled button fades as a whole.
        painter.setOpacity(isEnabled() ? 1 : 0.35);
        painter.fillPath(ContinuousCorners::roundedRect(rect(), 6), NotchStyle::accent(0.11));
        painter.setPen(NotchStyle::accent());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The progress indicator of a capture being read: a three-quarter ring that turns once a second while it
// is shown.
class Spinner final : public QWidget {
public:
    // Each frame of the ticker only schedules a repaint; the angle itself comes from the clock.
    // The screen source lets the ticker use the screen the spinner is currently on.
    Spinner()
    {
        setFixedSize(12, 12);
        m_ticker.onFrame = [this] { update(); };
        m_ticker.setScreenSource([this] { return screen(); });
    }

protected:
    // The ticker runs only while the spinner is shown, so a hidden spinner causes no repaints.
    void showEvent(QShowEvent*) override { m_ticker.start(); }
    void hideEvent(QHideEvent*) override { m_ticker.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        using namespace std::chrono;
        // The phase comes from the steady clock rather than a frame count, so any repaint draws
        // the right angle even if frames are skipped.
        const double seconds = duration<double>(steady_clock::now().time_since_epoch()).count();
        // This takes the fraction of the current second and converts it to Qt's sixteenths of a
        // degree. At 12.25 s the fraction is 0.25, giving 0.25 × 360 × 16 = 1440, which is 90°.
        const int angle = int(std::fmod(seconds, 1.0) * 360 * 16);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(NotchStyle::white(0.45), 1.5, Qt::SolidLine, Qt::RoundCap));
        // The 1.5 inset keeps the 1.5-wide pen inside the 12 × 12 square. The start angle is
        // negated, and Qt angles run counter-clockwise, so the arc advances clockwise. A span of
        // 270 × 16 draws three quarters of a ring.
        painter.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -angle, 270 * 16);
    }

private:
    QtFrameTicker m_ticker;
};

// Shown over the drag view when the capture has no screenshot; presses go through to the drag view.
class TextPlaceholder final : public QWidget {
public:
    TextPlaceholder() { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFont font = Fonts::system(10);
        const int textHeight = QFontMetrics(font).height();
        // The symbol (22), a 6 gap and one text line form a block that is centred vertically. In
        // the 128-high area with a 13-px line, the total is 41 and top is 43.5, so the text starts
        // at 71.5.
        const double total = 22 + 6 + textHeight;
        const double top = (height() - total) / 2;
        Symbols::paint(painter, QRectF(0, top, width(), 22), u"text.alignleft", 22, NotchStyle::white(0.45));
        painter.setFont(font);
        painter.setPen(NotchStyle::white(0.45));
        painter.drawText(QRectF(0, top + 28, width(), textHeight), Qt::AlignCenter, u"App text captured"_s);
    }
};

// The screenshot area: the drag view filling it, the placeholder over it, and the rounded hairline on top.
class ScreenshotArea final : public QWidget {
public:
    // Both widgets are reparented into the area. The border overlay is added last, so as the
    // youngest sibling it stacks above the other two.
    ScreenshotArea(QWidget* dragView, QWidget* placeholder) : m_dragView(dragView), m_placeholder(placeholder)
    {
        dragView->setParent(this);
        placeholder->setParent(this);
        m_border = new BorderOverlay;
        m_border->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // All three layers cover the whole area, so the placeholder and hairline sit exactly over
        // the drag view.
        for (QWidget* child : {m_dragView, m_placeholder, static_cast<QWidget*>(m_border)})
            child->setGeometry(rect());
        // The screenshot is clipped to the area's rounded shape.
        setMask(QRegion(ContinuousCorners::roundedRect(rect(), areaRadius).toFillPolygon().toPolygon()));
    }

private:
    // A hairline drawn over the screenshot. It ignores the mouse so presses reach the drag view
    // beneath it.
    class BorderOverlay final : public QWidget {
    public:
        BorderOverlay() { setAttribute(Qt::WA_TransparentForMouseEvents); }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(NotchStyle::white(0.075), 1));
            painter.drawPath(ContinuousCorners::insideStroke(rect(), CornerRadii::uniform(areaRadius), 1));
        }
    };

    QWidget* m_dragView;
    QWidget* m_placeholder;
    BorderOverlay* m_border;
};

}  // namespace

// Builds the header, screenshot area and footer inside a centred column, then wires the buttons
// and the store signal. It ends with a first refresh while no capture is set yet.
CaptureCardView::CaptureCardView(CaptureStore& store, QWidget* parent) : QWidget(parent), m_store(&store)
{
    setFixedSize(cardSize);
    // A translucent background lets the rounded corners drawn in paintEvent show what lies behind
    // the card.
    setAttribute(Qt::WA_TranslucentBackground);

    m_icon = new QLabel;
    m_icon->setObjectName(u"card.icon"_s);
    m_icon->setFixedSize(22, 22);
    m_icon->setAlignment(Qt::AlignCenter);
    m_appName = oneLineLabel(10, QFont::DemiBold, NotchStyle::white(0.9));
    m_windowLine = oneLineLabel(9, QFont::Normal, NotchStyle::white(0.43));
    m_closeButton = new SymbolButton(u"xmark"_s, 9, NotchStyle::white(0.45));
    m_closeButton->setAccessibleName(u"Dismiss capture preview"_s);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_appName);
    texts->addWidget(m_windowLine);
    auto* header = new QHBoxLayout;
    header->setSpacing(7);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_icon);
    header->addLayout(texts, 1);
    // A spacer of 4 − 7 = −3 brings the close button closer to the texts than the row's spacing of
    // 7.
    header->addSpacing(4 - 7);
    header->addWidget(m_closeButton);

    m_dragView = new CaptureDragImageView;
    m_placeholder = new TextPlaceholder;
    m_area = new ScreenshotArea(m_dragView, m_placeholder);
    // A fixed height, so the card's rows always add up to the same total.
    m_area->setFixedHeight(128);

    m_spinner = new Spinner;
    m_statusSymbol = new QLabel;
    m_statusSymbol->setFont(Symbols::font(9));
    m_statusSymbol->setText(Symbols::glyph(u"hand.draw"));
    QPalette symbolPalette = m_statusSymbol->palette();
    symbolPalette.setColor(QPalette::WindowText, NotchStyle::white(0.45));
    m_statusSymbol->setPalette(symbolPalette);
    m_statusText = textLabel(9, QFont::Normal, NotchStyle::white(0.45));
    m_addButton = new AddButton;

    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addWidget(m_spinner);
    footer->addWidget(m_statusSymbol);
    footer->addWidget(m_statusText);
    // The stretch pushes the add button to the right edge.
    footer->addStretch(1);
    footer->addWidget(m_addButton);

    auto* headerRow = new QWidget;
    headerRow->setFixedHeight(22);
    headerRow->setLayout(header);
    auto* footerRow = new QWidget;
    footerRow->setFixedHeight(24);
    footerRow->setLayout(footer);

    // The stretches at top and bottom centre the fixed rows. The rows take 22 + 8 + 128 + 8 + 24 =
    // 190 of the 194 inner height, leaving 2 above and 2 below.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(headerRow);
    column->addWidget(m_area);
    column->addWidget(footerRow);
    column->addStretch(1);

    // The size is fixed: lay out now, so the header lines know their widths before the first show.
    column->activate();
    header->activate();

    // m_store is a QPointer, so these checks skip the call once the store has been destroyed.
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        if (m_store)
            m_store->dismissPendingCapture();
    });
    connect(m_addButton, &QAbstractButton::clicked, this, [this] {
        if (m_store)
            m_store->acceptPendingCapture();
    });
    // Only the capturing state is followed here; the capture changes through setCapture.
    connect(&store, &CaptureStore::isCapturingChanged, this, &CaptureCardView::refresh);
    refresh();
}

// Icons are fetched only when the capture id changes, whereas the drag view and the visible state
// are updated on every call.
void CaptureCardView::setCapture(const CaptureResult& capture, const QImage& screenshot,
                                 std::function<void()> onDragBegan, std::function<void(bool)> onDragEnded)
{
    m_capture = capture;
    m_dragView->setCapture(capture, screenshot);
    m_dragView->onDragBegan = std::move(onDragBegan);
    m_dragView->onDragEnded = std::move(onDragEnded);
    // Before the first capture, m_iconFor is empty, and an empty optional never equals an id, so
    // the first capture always loads its icon.
    if (m_iconFor != capture.id) {
        // Made once per capture, not per refresh.
        m_iconFor = capture.id;
        // When no application icon is found, a 16-px window symbol in the accent colour is shown
        // instead.
        if (const QPixmap icon = applicationIcon(capture, 22, devicePixelRatioF()); !icon.isNull())
            m_icon->setPixmap(icon);
        else
            m_icon->setPixmap(QPixmap::fromImage(
                Symbols::image(u"macwindow", 16, NotchStyle::accent(), devicePixelRatioF())));
    }
    refresh();
}

void CaptureCardView::refresh()
{
    // Without a store, the card shows "not capturing" with auto-collect on.
    const bool capturing = m_store && m_store->isCapturing();
    const bool autoCollect = !m_store || m_store->autoCollectCaptures();
    // Before any capture, a default CaptureResult stands in, so the content is still computed.
    const CaptureCardContent content = CaptureCardContent::make(m_capture.value_or(CaptureResult{}), capturing, autoCollect);

    // These casts hold because both labels are created by oneLineLabel in the constructor.
    static_cast<OneLineLabel*>(m_appName)->setLine(content.appName);
    static_cast<OneLineLabel*>(m_windowLine)->setLine(content.windowLine);
    m_area->setAccessibleName(content.previewAccessibleName);
    // The placeholder needs a capture that has no screenshot. Before any capture, neither the
    // placeholder nor a screenshot is shown.
    m_placeholder->setVisible(m_capture && !content.hasScreenshot);
    m_dragView->setDragEnabled(content.isDragEnabled);
    // In the progress state the spinner replaces the status symbol; otherwise the symbol shows.
    const bool progress = content.status == CaptureCardContent::Status::progress;
    m_spinner->setVisible(progress);
    m_statusSymbol->setVisible(!progress);
    m_statusText->setText(content.statusText);
    m_addButton->setEnabled(content.isAddEnabled);
    update();
}

void CaptureCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // The card is drawn here, a dark fill inside its rounded shape. The 1-px accent border uses
    // insideStroke so it stays within the widget's bounds.
    painter.fillPath(ContinuousCorners::roundedRect(bounds, cardRadius), QColor::fromRgbF(0.065f, 0.078f, 0.073f));
    painter.setPen(QPen(NotchStyle::accent(0.3), 1));
    painter.drawPath(ContinuousCorners::insideStroke(bounds, CornerRadii::uniform(cardRadius), 1));
}

}  // namespace corvalume
