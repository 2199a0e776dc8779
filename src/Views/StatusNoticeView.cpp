/*
 * Builds the notch header's status chip and the content of its details popover. The chip follows
 * the store's notice through StatusNoticeChipState: a store change or the state's own onChange
 * calls refresh, which compares the new chip's noticeID with the shown one. On a change it keeps
 * the old content in m_previous and starts an eased fade that the frame ticker drives. frame drops
 * m_previous once the fade settles, and paintEvent draws the old and new chips at opposite
 * opacities. A click opens a Popover filled by makeDetails; its closed signal ends the inspection
 * and refreshes the chip.
 */
#include "Views/StatusNoticeView.h"

#include "Platform/FileRevealer.h"
#include "Platform/MotionPreference.h"
#include "Stores/CaptureStore.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Views/Fonts.h"
#include "Views/NotchIconButton.h"
#include "Views/NotchStyle.h"
#include "Views/Popover.h"
#include "Views/SafeText.h"
#include "Views/SymbolTextButton.h"

#include <QAbstractTextDocumentLayout>
#include <cmath>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// The details of one notice: title with a close button, the message (selectable, scrolling past 220),
// and the reveal button for a notice that carries a folder.
class StatusNoticeDetailsView final : public QWidget {
public:
    // The message text is laid out at width minus both paddings: 310 - 2 × 14 = 282 pixels.
    static constexpr int width = 310;
    static constexpr int padding = 14;

    StatusNoticeDetailsView(const StatusNotice& notice, FileRevealer& revealer, std::function<void()> dismiss)
    {
        // Title, symbol, tint, message and the optional folder all come from noticeDetails; the
        // constructor only arranges them.
        const NoticeDetailsContent content = noticeDetails(notice);
        const QColor tint = StatusNoticeView::tintColour(content.tint);
        setFixedWidth(width);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(padding, padding, padding, padding);
        column->setSpacing(10);

        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        auto* title = new SymbolLabel(this);
        title->setObjectName(u"notice.details.title"_s);
        title->setContent(content.symbol, content.title);
        title->setTextFont(Fonts::system(12, QFont::DemiBold));
        title->setForeground(tint);
        title->setAccessibleName(content.title);
        header->addWidget(title, 1);
        auto* close = new NotchIconButton(u"xmark"_s, this);
        close->setObjectName(u"notice.details.close"_s);
        close->setAccessibleName(NoticeDetailsContent::closeAccessibleName());
        // The close button only calls the caller's action; openDetails passes one that closes the
        // popover, which then cleans itself up through its closed signal.
        QObject::connect(close, &QAbstractButton::clicked, this, [dismiss] { dismiss(); });
        header->addWidget(close);
        column->addLayout(header);

        // A read-only plain-text editor, so the message can be selected and copied but markup in
        // it is never interpreted.
        auto* message = new QTextEdit(this);
        message->setObjectName(u"notice.details.message"_s);
        message->setReadOnly(true);
        message->setAcceptRichText(false);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        message->setFrameShape(QFrame::NoFrame);
        message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        message->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        message->viewport()->setAutoFillBackground(false);
        message->setStyleSheet(
            u"QTextEdit { background: transparent; color: white; }"
            u"QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
            u"QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 3px; min-height: 24px; }"
            u"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            u"QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"_s);
        message->setFont(Fonts::system(11));
        message->document()->setDocumentMargin(0);
        message->setPlainText(content.message);
        // The line spacing must be merged after setPlainText, because setting the text replaces
        // every block and its format.
        QTextCursor cursor(message->document());
        cursor.select(QTextCursor::Document);
        QTextBlockFormat spacing;
        // LineDistanceHeight adds 3 pixels between lines on top of the font's own line height.
        spacing.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
        cursor.mergeBlockFormat(spacing);
        // The width is fixed before measuring so the measured height includes the wrapping at 282
        // pixels.
        message->document()->setTextWidth(width - 2 * padding);
        const double measured = message->document()->documentLayout()->documentSize().height();
        // noticeMessageAreaHeight turns the measured height into the area's height, rounded up so
        // a fractional last line is not clipped; the vertical scroll bar appears only when the
        // text is taller than that.
        message->setFixedHeight(int(std::ceil(noticeMessageAreaHeight(measured))));
        message->setAccessibleName(content.title);
        column->addWidget(message);

        if (content.revealURL) {
            auto* reveal = new SymbolTextButton(this);
            reveal->setObjectName(u"notice.details.reveal"_s);
            reveal->setText(NoticeDetailsContent::revealText());
            reveal->setSymbol(NoticeDetailsContent::revealSymbol());
            reveal->setTextFont(Fonts::system(11, QFont::Medium));
            reveal->setForeground(NotchStyle::accent());
            reveal->setFixedContentHeight(18);
            reveal->setAccessibleName(NoticeDetailsContent::revealText());
            SafeText::setToolTip(*reveal, NoticeDetailsContent::revealToolTip());
            // The folder is copied into the handler, but the revealer is captured by reference, so
            // it must outlive this widget.
            const QUrl folder = *content.revealURL;
            QObject::connect(reveal, &QAbstractButton::clicked, this, [&revealer, folder] { revealer.reveal(folder); });
            column->addWidget(reveal, 0, Qt::AlignLeft);
        }
    }
};

}  // namespace

QWidget* StatusNoticeView::makeDetails(const StatusNotice& notice, FileRevealer& revealer,
                                       std::function<void()> dismiss)
{
    // The widget is created without a parent; whoever receives it owns it.
    return new StatusNoticeDetailsView(notice, revealer, std::move(dismiss));
}

QColor StatusNoticeView::tintColour(NoticeTint tint)
{
    switch (tint) {
    case NoticeTint::accent:
        return NotchStyle::accent();
    case NoticeTint::orange:
        return QColor(255, 159, 10);  // the system orange of a dark appearance
    }
    // Reached only for a value outside the listed cases; it falls back to the accent colour.
    return NotchStyle::accent();
}

StatusNoticeView::StatusNoticeView(CaptureStore& store, const NotchViewEnvironment& environment, QWidget* parent)
    : QAbstractButton(parent),
      m_store(store),
      m_environment(environment),
      m_state(environment.scheduler),
      m_ticker(environment.makeTicker())
{
    setObjectName(u"notch.header.notice"_s);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // The chip never resizes: 116 by 22 pixels, whatever it shows.
    setFixedSize(width, height);
    m_ticker->onFrame = [this] { frame(); };
    // The state can change without a store signal, through its scheduler, so its onChange also
    // refreshes the chip.
    m_state.onChange = [this] { refresh(); };
    m_state.setNotice(store.statusNotice());
    // m_content is set before the first refresh, so that refresh finds the same noticeID and
    // starts no cross-fade when the view is created.
    m_content = noticeChip(m_state.visibleNotice());
    connect(&store, &CaptureStore::statusNoticeChanged, this, [this] {
        // If setNotice also fires onChange, the second refresh finds the same ID and only
        // re-applies the texts.
        m_state.setNotice(m_store.statusNotice());
        refresh();
    });
    connect(this, &QAbstractButton::clicked, this, &StatusNoticeView::openDetails);
    // Reduce Motion turned on mid-fade: the fade ends at once.
    connect(&environment.motion, &MotionPreference::reduceMotionChanged, this, [this](bool reduce) {
        // Only turning Reduce Motion on matters, and only while an old chip is still fading out.
        if (!reduce || !m_previous)
            return;
        // The final argument jumps the fade straight to 1. frame then sees it settled, drops the
        // old chip and stops the ticker.
        m_fade.setTarget(1.0, m_environment.clock.now(), true);
        frame();
    });
    refresh();
}

StatusNoticeView::~StatusNoticeView()
{
    // Stopped first so no frame callback reaches the half-destroyed view.
    m_ticker->stop();
    if (m_popover) {
        // Disconnected before deletion so the popover's closed handler, which uses this view,
        // cannot run during its destruction.
        m_popover->disconnect(this);
        delete m_popover.data();
    }
}

Popover* StatusNoticeView::detailsPopover() const
{
    return m_popover;
}

double StatusNoticeView::fadeProgress() const
{
    // The eased value at the clock's current time.
    return m_fade.value(m_environment.clock.now());
}

void StatusNoticeView::openDetails()
{
    // One popover at a time; another click while it is open does nothing.
    if (m_popover)
        return;
    // Inspection pins the shown notice. The badge has none, so no popover opens for it.
    m_state.inspect();
    const std::optional<StatusNotice> inspected = m_state.inspectedNotice();
    if (!inspected)
        return;
    auto* popover = new Popover(window());
    popover->setObjectName(u"notice.details"_s);
    popover->setProtection(&m_store);
    popover->setPressWatch(m_environment.globalInput());
    popover->setContent(makeDetails(*inspected, m_environment.fileRevealer, [popover] { popover->close(); }));
    // The popover is deleted later because this runs inside its own signal. Ending the inspection
    // lets a notice that arrived meanwhile replace the chip, with a cross-fade.
    connect(popover, &Popover::closed, this, [this, popover] {
        m_popover = nullptr;
        popover->deleteLater();
        m_state.endInspection();
        refresh();
    });
    // Stored before open so detailsPopover already returns it while the popover opens.
    m_popover = popover;
    popover->open(this);
    refresh();
}

void StatusNoticeView::refresh()
{
    NoticeChipContent next = noticeChip(m_state.visibleNotice());
    // noticeID is empty for the badge, so switching between the badge and a notice also
    // cross-fades.
    if (next.noticeID != m_content.noticeID) {
        const double now = m_environment.clock.now();
        m_previous = m_content;
        // Each change restarts the fade from 0 over 0.16 s. A change during a running fade
        // replaces m_previous with the content that was fading in, and the older chip disappears
        // at once.
        m_fade = EasedValue(0.0, crossFadeDuration, TimingCurve::easeInOut());
        m_fade.setTarget(1.0, now, m_environment.motion.reduceMotion());
        // Under Reduce Motion the target is reached immediately, so the fade is already settled:
        // the old chip is dropped and no ticker starts.
        if (m_fade.isSettled(now))
            m_previous.reset();
        else
            m_ticker->start();
    }
    // The tooltip and accessible texts are renewed even when the ID is unchanged, since the same
    // notice may carry new text.
    m_content = std::move(next);
    SafeText::setToolTip(*this, m_content.toolTip);
    setAccessibleName(m_content.accessibleName);
    setAccessibleDescription(m_content.accessibleDescription);
    update();
}

void StatusNoticeView::frame()
{
    // Each tick repaints, including the last one, so the settled chip is drawn at full opacity.
    if (m_fade.isSettled(m_environment.clock.now())) {
        m_previous.reset();
        m_ticker->stop();
    }
    update();
}

void StatusNoticeView::paintChip(QPainter& painter, const NoticeChipContent& content, double opacity) const
{
    // A fully faded chip is skipped entirely.
    if (opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(opacity);
    const QRectF box(rect());
    QPainterPath capsule;
    // A radius of half the height gives round ends: 22 pixels high gives a radius of 11.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor tint = tintColour(content.tint);
    QColor fill = tint;
    // The content is inset 8 pixels on each side, leaving 100 of the 116 pixels.
    const QRectF inner = box.adjusted(8, 0, -8, 0);
    // The badge has no notice ID. It gets a fainter fill (0.08 against 0.1), an 8-point condensed
    // monospaced font and text at 85% of its tint.
    if (!content.noticeID) {
        fill.setAlphaF(0.08f);
        painter.fillPath(capsule, fill);
        QColor foreground = tint;
        foreground.setAlphaF(0.85f);
        SymbolTextButton::paintContent(painter, inner, content.symbol, content.text,
                                       Fonts::system(8, QFont::DemiBold, Fonts::Design::monospaced, 0.7), foreground,
                                       Qt::AlignHCenter);
    } else {
        fill.setAlphaF(0.1f);
        painter.fillPath(capsule, fill);
        SymbolTextButton::paintContent(painter, inner, content.symbol, content.text, Fonts::system(9, QFont::DemiBold),
                                       tint, Qt::AlignHCenter);
    }
    painter.restore();
}

void StatusNoticeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double progress = fadeProgress();
    // At progress 0.25 the old chip is drawn at 0.75 and the new one at 0.25. Without an old chip
    // the current one is always fully opaque.
    if (m_previous && progress < 1)
        paintChip(painter, *m_previous, 1 - progress);
    paintChip(painter, m_content, m_previous ? progress : 1.0);
}

bool StatusNoticeView::hitButton(const QPoint& position) const
{
    // Clicks on the badge never register, so openDetails is not reached through a click on it.
    if (!m_content.noticeID)
        return false;  // the badge has no action
    QPainterPath capsule;
    const QRectF box(rect());
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    // The 0.5 offset tests the pixel's centre rather than its corner, so pixels on the rounded
    // ends are judged evenly.
    return capsule.contains(QPointF(position) + QPointF(0.5, 0.5));
}

}  // namespace corvalume
