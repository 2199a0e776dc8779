/*
 * Builds the batch review panel once, then only shows, hides and refills its parts. The
 * constructor lays out a header, the style picker and three alternative bodies in one column: the
 * batch rows, the waiting spinner and the hint. refresh asks batchReview for the current content,
 * shows exactly one body, and rewrites the batch rows' texts only when that body is the one shown.
 * Four store signals trigger refresh. Picker clicks and the copy button write back to the store,
 * whose change signals then drive what is shown.
 */
#include "Views/BatchCopyReviewView.h"

#include "Stores/CaptureStore.h"
#include "Views/BatchCopyReviewContent.h"
#include "Views/CaptureViewParts.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchIconButton.h"
#include "Views/NotchStyle.h"
#include "Views/ReadOnlyCaptureTextView.h"
#include "Views/SymbolTextButton.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// White at 55 % alpha, shared by the summary counts, the note, the preparing detail and the hint.
const QColor secondary = QColor::fromRgbF(1, 1, 1, 0.55f);

// One segment of the style picker.
class Segment final : public parts::SegmentButton {
public:
    // Registered with the radio-button accessible role, which matches the exclusive button group
    // it joins.
    Segment(const QString& title, QWidget* parent)
        : parts::SegmentButton(title, 20, AccessibleRole::radioButton, parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Only the checked segment gets the highlight fill; an unchecked one is just its text on
        // the track.
        if (isChecked())
            painter.fillPath(ContinuousCorners::roundedRect(QRectF(rect()), 5), NotchStyle::white(0.18));
        painter.setFont(Fonts::system(11, isChecked() ? QFont::Medium : QFont::Normal));
        painter.setPen(isChecked() ? QColor(Qt::white) : NotchStyle::white(0.7));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The context text's well: black at 30 % on a rounded rectangle of radius 9, its border drawn above the
// text view.
class TextWell final : public QWidget {
public:
    // The height is fixed, so the text view inside scrolls instead of growing the panel.
    explicit TextWell(QWidget* parent) : QWidget(parent) { setFixedHeight(BatchCopyReviewView::textHeight); }

    class Border final : public QWidget {
    public:
        explicit Border(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    protected:
        // The stroke is drawn by a separate child raised above the text view. The well's own
        // paintEvent runs beneath its children, so the text view would cover a border drawn there.
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(NotchStyle::border(), 1));
            painter.drawPath(ContinuousCorners::insideStroke(rect(), CornerRadii::uniform(9), 1));
        }
    };

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousCorners::roundedRect(QRectF(rect()), 9), QColor::fromRgbF(0, 0, 0, 0.3f));
    }

    // The well has no layout, so its children are placed by hand on every resize.
    void resizeEvent(QResizeEvent*) override
    {
        for (QObject* child : children()) {
            if (auto* widget = qobject_cast<QWidget*>(child)) {
                // The text view is inset by 1 on every side, leaving the 1-pixel border visible
                // around it. The Border covers the full rect and is raised so that it paints last.
                widget->setGeometry(dynamic_cast<Border*>(widget) ? rect() : rect().adjusted(1, 1, -1, -1));
                if (dynamic_cast<Border*>(widget))
                    widget->raise();
            }
        }
    }
};

}  // namespace

BatchCopyReviewView::BatchCopyReviewView(CaptureStore& store, const NotchViewEnvironment& environment,
                                         std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_store(store), m_dismiss(std::move(dismiss))
{
    setObjectName(u"notch.review"_s);
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(10);

    // 1. Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel* title = parts::textLabel(Fonts::system(13, QFont::DemiBold), Qt::white, this);
    title->setText(BatchReviewContent::title());
    header->addWidget(title);
    header->addStretch(1);
    auto* close = new NotchIconButton(u"xmark"_s, this);
    close->setObjectName(u"notch.review.close"_s);
    close->setAccessibleName(BatchReviewContent::closeAccessibleName());
    // Closing calls the dismiss callback only when one was given; with an empty function the
    // button does nothing.
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_dismiss)
            m_dismiss();
    });
    header->addWidget(close);
    column->addLayout(header);

    // 2. Style picker.
    m_picker = new parts::SegmentTrack(24, 7, this);
    m_picker->setObjectName(u"notch.review.style"_s);
    m_picker->setAccessibleName(BatchReviewContent::pickerTitle());
    auto* segments = new QHBoxLayout(m_picker);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(2);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // Each segment is stored in m_segments at the style's numeric value, which is how refresh
    // finds the segment to check.
    for (BatchContextStyle style : allBatchContextStyles) {
        auto* segment = new Segment(label(style), m_picker);
        segment->setObjectName(u"notch.review.style."_s + rawValue(style));
        group->addButton(segment);
        segments->addWidget(segment, 1);
        m_segments[size_t(style)] = segment;
        // The store is written only on an actual change. Its batchContextStyleChanged signal then
        // calls refresh, which checks the matching segment.
        connect(segment, &QAbstractButton::clicked, this, [this, style] {
            if (m_store.batchContextStyle() != style)
                m_store.setBatchContextStyle(style);
        });
    }
    column->addWidget(m_picker);

    // 3. The batch.
    m_batchRows = new QWidget(this);
    auto* rows = new QVBoxLayout(m_batchRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    auto* summary = new QHBoxLayout;
    summary->setSpacing(8);
    m_shots = new SymbolLabel(m_batchRows);
    m_shots->setObjectName(u"notch.review.shots"_s);
    m_shots->setTextFont(Fonts::system(10));
    m_shots->setForeground(secondary);
    m_images = parts::textLabel(Fonts::system(10), secondary, m_batchRows);
    m_images->setObjectName(u"notch.review.images"_s);
    m_characters = parts::textLabel(Fonts::monospaced(10), secondary, m_batchRows);
    m_characters->setObjectName(u"notch.review.characters"_s);
    summary->addWidget(m_shots);
    summary->addWidget(m_images);
    summary->addStretch(1);
    summary->addWidget(m_characters);
    rows->addLayout(summary);
    m_disclosure = parts::textLabel(Fonts::system(10), NotchStyle::white(0.55), m_batchRows, true);
    m_disclosure->setObjectName(u"notch.review.disclosure"_s);
    rows->addWidget(m_disclosure);
    // This is the omitted-screenshots row: an orange warning symbol, aligned to the top, beside
    // wrapping text. refresh hides the row when no screenshot is left out.
    m_omitted = new QWidget(m_batchRows);
    m_omitted->setObjectName(u"notch.review.omitted"_s);
    auto* omitted = new QHBoxLayout(m_omitted);
    omitted->setContentsMargins(0, 0, 0, 0);
    omitted->setSpacing(4);
    const QColor orange = QColor::fromRgbF(1.0f, 0.62f, 0.04f, 0.85f);
    omitted->addWidget(parts::symbolLabel(u"photo.badge.exclamationmark"_s, 11, orange, m_omitted), 0, Qt::AlignTop);
    m_omittedText = parts::textLabel(Fonts::system(10), orange, m_omitted, true);
    omitted->addWidget(m_omittedText, 1);
    rows->addWidget(m_omitted);
    auto* well = new TextWell(m_batchRows);
    // The text view is a child of the well rather than of a layout. The Border created next is a
    // later sibling, and TextWell's resize raises it above the text view.
    m_text = new ReadOnlyCaptureTextView(well);
    m_text->setObjectName(u"notch.review.text"_s);
    new TextWell::Border(well);
    rows->addWidget(well);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    QLabel* note = parts::textLabel(Fonts::system(9), secondary, m_batchRows);
    note->setText(BatchReviewContent::note());
    actions->addWidget(note);
    actions->addStretch(0);
    m_copy = new SymbolTextButton(m_batchRows);
    m_copy->setObjectName(u"notch.review.copy"_s);
    m_copy->setText(BatchReviewContent::copyTitle());
    m_copy->setSymbol(u"doc.on.doc"_s);
    m_copy->setTextFont(Fonts::system(11, QFont::Medium));
    m_copy->setFixedContentHeight(22);
    m_copy->setForeground(Qt::black);
    m_copy->setCapsule(NotchStyle::accent(), 9);
    // Dismisses only when copyShelfSelection reports success, so a failed copy leaves the review
    // open on the same selection.
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (m_store.copyShelfSelection() && m_dismiss)
            m_dismiss();
    });
    actions->addWidget(m_copy);
    rows->addLayout(actions);
    column->addWidget(m_batchRows);

    // 4. Waiting.
    m_waiting = new QWidget(this);
    m_waiting->setObjectName(u"notch.review.waiting"_s);
    m_waiting->setMinimumHeight(waitingMinimumHeight);
    m_waiting->setAccessibleName(BatchReviewContent::preparingAccessibleName());
    auto* waiting = new QVBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(10);
    waiting->addStretch(1);
    // The spinner gets a ticker only when the environment supplies a factory; otherwise it
    // receives null.
    waiting->addWidget(new parts::Spinner(environment.clock, environment.makeTicker ? environment.makeTicker() : nullptr,
                                          m_waiting),
                       0, Qt::AlignHCenter);
    QLabel* preparing = parts::textLabel(Fonts::system(11, QFont::Medium), Qt::white, m_waiting);
    preparing->setText(BatchReviewContent::preparingTitle());
    waiting->addWidget(preparing, 0, Qt::AlignHCenter);
    QLabel* preparingDetail = parts::textLabel(Fonts::system(10), secondary, m_waiting);
    preparingDetail->setText(BatchReviewContent::preparingDetail());
    waiting->addWidget(preparingDetail, 0, Qt::AlignHCenter);
    waiting->addStretch(1);
    column->addWidget(m_waiting);

    // 5. Hint.
    m_hint = parts::textLabel(Fonts::system(11), secondary, this, true);
    m_hint->setObjectName(u"notch.review.hint"_s);
    m_hint->setText(BatchReviewContent::hintText());
    // Vertical margins of 20 give the lone hint some height in place of the batch rows.
    m_hint->setContentsMargins(0, 20, 0, 20);
    column->addWidget(m_hint);

    // Any of these four changes can alter which body shows or what it says, so each one rebuilds
    // the whole content.
    for (auto signal : {&CaptureStore::shelfSelectionChanged, &CaptureStore::selectedBatchChanged,
                        &CaptureStore::isPreparingBatchChanged, &CaptureStore::batchContextStyleChanged})
        connect(&store, signal, this, &BatchCopyReviewView::refresh);
    // This first pass makes the view match the store before any signal arrives.
    refresh();
}

void BatchCopyReviewView::refresh()
{
    // The content is rebuilt from the store each time; the view keeps no earlier content.
    const BatchReviewContent content = batchReview(m_store);
    m_picker->setVisible(content.showsStylePicker);
    // Checking a segment through the exclusive group unchecks the other one. Every segment is then
    // repainted so its drawn state follows the check.
    m_segments[size_t(content.style)]->setChecked(true);
    for (QAbstractButton* segment : m_segments)
        segment->update();
    m_batchRows->setVisible(content.body == BatchReviewContent::Body::batch);
    m_waiting->setVisible(content.body == BatchReviewContent::Body::preparing);
    m_hint->setVisible(content.body == BatchReviewContent::Body::hint);
    // The batch fields are filled only for the batch body, so the hidden rows keep their last
    // texts while another body shows.
    if (content.body == BatchReviewContent::Body::batch) {
        m_shots->setContent(u"rectangle.on.rectangle"_s, content.shots);
        m_images->setText(content.images);
        m_characters->setText(content.characters);
        m_disclosure->setText(content.disclosure);
        // The label's palette switches the disclosure between accent at 90 % alpha for a shortened
        // compact text and the usual 55 % white.
        QPalette palette = m_disclosure->palette();
        QColor accent = NotchStyle::accent();
        accent.setAlphaF(0.9f);
        palette.setColor(QPalette::WindowText, content.disclosureIsAccent ? accent : NotchStyle::white(0.55));
        m_disclosure->setPalette(palette);
        m_omitted->setVisible(!content.omittedScreenshots.isEmpty());
        m_omittedText->setText(content.omittedScreenshots);
        // The accessible name mirrors the warning text, so it is empty whenever the row is hidden.
        m_omitted->setAccessibleName(content.omittedScreenshots);
        m_text->setContent(content.contextText, BatchReviewContent::pickerTitle(), true);
        m_copy->setEnabled(content.copyEnabled);
        m_copy->setAccessibleName(content.copyAccessibleName);
    }
}

}  // namespace corvalume
