/*
 * Shows a capsule badge with the count of a shot's notes, and toggles a popover that lists the
 * notes in full. A click opens the popover, and another click or the store collapsing closes it.
 * m_popover holds at most one popover: showDetails sets it, while hideDetails and the popover's
 * closed signal clear it. makeDetails builds the popover's content from the notes alone, so it
 * works without a badge, with a scrolling list capped at 240 pixels.
 */
#include "Views/CaptureNotesView.h"

#include "Platform/GlobalInputMonitor.h"
#include "Stores/CaptureStore.h"
#include "Views/AccessibleControl.h"
#include "Views/CaptureDetailContent.h"
#include "Views/CaptureViewParts.h"
#include "Views/Fonts.h"
#include "Views/NotchIconButton.h"
#include "Views/NotchStyle.h"
#include "Views/Popover.h"
#include "Views/SafeText.h"
#include "Views/Symbols.h"
#include "Views/SymbolTextButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

QColor orange(double opacity)
{
    QColor colour(255, 159, 10);
    colour.setAlphaF(float(opacity));
    return colour;
}

QFont badgeFont()
{
    return Fonts::system(10, QFont::Medium);
}

// The bullet before each note: a 4 × 4 orange dot, 5 below the row's top.
class Bullet final : public QWidget, public AccessibleControl {
public:
    explicit Bullet(QWidget* parent) : QWidget(parent), AccessibleControl(this, AccessibleRole::ignored)
    {
        // The widget is 9 high so that the 4-pixel dot drawn at y = 5 fits exactly: 5 + 4 = 9.
        setFixedSize(4, 9);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(orange(0.7));
        painter.drawEllipse(QRectF(0, 5, 4, 4));
    }
};

// One note, shown as it stands: selectable, wrapped to the column, 3 pixels between lines, as tall as its
// text at any width.
class NoteText final : public QTextEdit {
public:
    static constexpr qreal lineSpacing = 3;

    NoteText(const QString& note, QWidget* parent) : QTextEdit(parent)
    {
        parts::setUpReadOnlyText(*this, note, Fonts::system(11), Qt::white, 0, lineSpacing);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // A cloned document is laid out at the asked width, and its height is rounded up, so a height
    // of 31.2 gives 32. The shown editor's own layout is never touched.
    int heightForWidth(int width) const override
    {
        // Notes are sentences: laying a copy out at the asked width costs next to nothing.
        const std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setTextWidth(width);
        return int(std::ceil(copy->size().height()));
    }
    // The size hint follows the current width, so the height is whatever the text needs at that
    // width.
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    // A zero minimum lets the row's layout narrow the note as far as the column requires.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }  // the list scrolls
};

}  // namespace

CaptureNotesView::CaptureNotesView(const QStringList& notes, CaptureStore& store,
                                   std::function<std::unique_ptr<GlobalInputMonitor>()> watchPresses, QWidget* parent)
    : QAbstractButton(parent), m_notes(notes), m_store(&store), m_watchPresses(std::move(watchPresses))
{
    setObjectName(u"detail.notes"_s);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(notesAccessibleName(notes));
    SafeText::setToolTip(*this, notesToolTip(notes));
    // A click closes the popover when one is open and opens one otherwise.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_popover)
            hideDetails();
        else
            showDetails();
    });
    // Only a collapse closes it; the value the badge starts with is no change.
    connect(&store, &CaptureStore::isExpandedChanged, this, [this] {
        if (m_store && !m_store->isExpanded())
            hideDetails();
    });
}

CaptureNotesView::~CaptureNotesView()
{
    // Disconnecting first stops the popover's closed handler from running on this half-destroyed
    // badge while the popover is deleted.
    if (m_popover) {
        m_popover->disconnect(this);
        delete m_popover.data();
    }
}

void CaptureNotesView::setNotes(const QStringList& notes)
{
    // An unchanged list returns early, so it causes no relayout or repaint.
    if (notes == m_notes)
        return;
    m_notes = notes;
    setAccessibleName(notesAccessibleName(notes));
    SafeText::setToolTip(*this, notesToolTip(notes));
    // The badge's width depends on the count text, so the layout must ask for the size again.
    updateGeometry();
    update();
}

QSize CaptureNotesView::sizeHint() const
{
    const qreal content = SymbolTextButton::contentWidth(u"exclamationmark.circle"_s, notesCountText(m_notes), badgeFont());
    // The width is the symbol and count text plus padding on both sides. The height is the fixed
    // badge height.
    return {int(std::ceil(content)) + 2 * horizontalPadding, height};
}

void CaptureNotesView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, orange(0.08));
    SymbolTextButton::paintContent(painter, box.adjusted(horizontalPadding, 0, -horizontalPadding, 0),
                                   u"exclamationmark.circle"_s, notesCountText(m_notes), badgeFont(), orange(0.9));
}

void CaptureNotesView::showDetails()
{
    // At most one popover exists at a time, and without a store none opens.
    if (m_popover || !m_store)
        return;
    auto* popover = new Popover(window());
    popover->setObjectName(u"detail.notes.popover"_s);
    popover->setProtection(m_store);
    // The press watch is made fresh for each popover, and only when a factory was given.
    if (m_watchPresses)
        popover->setPressWatch(m_watchPresses());
    popover->setContent(makeDetails(m_notes, [this] { hideDetails(); }));
    // The check leaves m_popover alone when hideDetails already cleared it or a newer popover
    // replaced it. Deletion is deferred so the popover outlives its own signal.
    connect(popover, &Popover::closed, this, [this, popover] {
        if (m_popover == popover)
            m_popover = nullptr;
        popover->deleteLater();
    });
    m_popover = popover;
    popover->open(this);
}

void CaptureNotesView::hideDetails()
{
    Popover* popover = m_popover;
    if (!popover)
        return;
    // m_popover is cleared before closing, so a repeated call does nothing. A visible popover is
    // closed; one that is not visible is deleted directly.
    m_popover = nullptr;
    if (popover->isVisible())
        popover->close();
    else
        popover->deleteLater();
}

QWidget* CaptureNotesView::makeDetails(const QStringList& notes, std::function<void()> close, QWidget* parent)
{
    auto* details = new QWidget(parent);
    details->setObjectName(u"detail.notes.details"_s);
    details->setFixedWidth(detailsWidth);
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(parts::symbolLabel(u"exclamationmark.circle"_s, 13, Qt::white, details));
    QLabel* title = parts::textLabel(Fonts::system(13, QFont::DemiBold), Qt::white, details);
    title->setText(u"Capture notes"_s);
    header->addWidget(title);
    header->addStretch(1);
    auto* closeButton = new NotchIconButton(u"xmark"_s, details);
    closeButton->setObjectName(u"detail.notes.close"_s);
    closeButton->setAccessibleName(u"Close capture notes"_s);
    // An empty close function makes the button do nothing.
    QObject::connect(closeButton, &QAbstractButton::clicked, details, [close = std::move(close)] {
        if (close)
            close();
    });
    header->addWidget(closeButton);
    column->addLayout(header);

    QLabel* subtitle = parts::textLabel(Fonts::system(10), NotchStyle::white(0.55), details);
    subtitle->setText(u"These notes describe this saved capture."_s);
    column->addWidget(subtitle);

    // The list has no parent until setWidget hands it to the scroll area, which then owns it.
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(13);
    for (const QString& note : notes) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new Bullet(list), 0, Qt::AlignTop);
        auto* text = new NoteText(note, list);
        text->setObjectName(u"detail.notes.note"_s);
        row->addWidget(text, 1);
        rows->addLayout(row);
    }
    auto* scroll = new QScrollArea(details);
    parts::makeTransparent(*scroll);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    // As tall as the list, at most 240.
    list->setFixedWidth(detailsWidth - 32);
    list->adjustSize();
    const int listHeight =
        list->hasHeightForWidth() ? list->heightForWidth(detailsWidth - 32) : list->sizeHint().height();
    // A list up to 240 pixels shows whole. A longer one is held at 240 and scrolls.
    scroll->setFixedHeight(std::min(240, listHeight));
    column->addWidget(scroll);
    return details;
}

}  // namespace corvalume
