/*
 * Builds the settings page as one transparent, scrolling column of sections, ending with the
 * permissions card, its footer buttons and a shortcut warning line. The constructor first calls
 * the make helpers, which build each block and keep pointers to the controls that change later. It
 * then sets the column as the scroll area's widget and connects store signals to three refresh
 * methods, which it also runs once. Controls write only through the store, and the store's change
 * signals flow back into the refresh methods. So the page shows the store's values without holding
 * any of its own.
 */
#include "Views/CaptureEmptyView.h"

#include "Stores/CaptureStore.h"
#include "Views/AutoCollapseSettingsView.h"
#include "Views/BatchCopySettingsView.h"
#include "Views/CaptureBehaviorSettingsView.h"
#include "Views/ContinuousCorners.h"
#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/NotchViewEnvironment.h"
#include "Views/SafeText.h"
#include "Views/SettingsControls.h"
#include "Views/SettingsPageContent.h"
#include "Views/ShortcutSettingsView.h"
#include "Views/ShutterSoundPickerView.h"
#include "Views/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

using SettingsControls::WrappingLabel;

// Widgets that only paint: symbols, hairlines, the percentage the slider's value already says. Not
// accessibility elements.
class PaintedWidget final : public QWidget, public AccessibleControl {
public:
    // A zero width or height in `size` leaves that side free for the layout. For example, QSize(0,
    // 5) fixes only the height at 5, so the divider still spreads across the column.
    PaintedWidget(QSize size, std::function<void(QPainter&, const QRect&)> paint, QWidget* parent)
        : QWidget(parent), AccessibleControl(this, AccessibleRole::ignored), m_paint(std::move(paint))
    {
        if (size.width() > 0)
            setFixedWidth(size.width());
        if (size.height() > 0)
            setFixedHeight(size.height());
    }
    // With no fixed size on a side, the hint falls back to the minimum on that side, and never
    // below 1, so an unsized side asks for 1 pixel.
    QSize sizeHint() const override { return {std::max(1, minimumWidth()), std::max(1, minimumHeight())}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
};

// One line of text cut with an ellipsis when it does not fit.
class ElidedLine final : public QWidget, public AccessibleControl {
public:
    ElidedLine(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
        : QWidget(parent), AccessibleControl(this, AccessibleRole::label), m_text(text), m_colour(colour)
    {
        setFont(font);
        setAccessibleName(text);
        // The widget is one text line high. Its ignored horizontal policy lets the layout give it
        // any width, even less than the text needs.
        setFixedHeight(fontMetrics().height());
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(0);
    }
    // It asks for the full text width, but the paint event cuts the text to whatever width it
    // actually gets.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_colour);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QColor m_colour;
};

// A symbol followed by text, never cut: "Allowed" with its check mark.
class UncutSymbolLabel final : public QWidget, public AccessibleControl {
public:
    UncutSymbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& colour,
                     QWidget* parent)
        : QWidget(parent), AccessibleControl(this, AccessibleRole::label), m_symbol(symbol), m_text(text),
          m_colour(colour)
    {
        setFont(font);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Fixing the size to the hint means the layout can never shrink it, so the word is never
        // cut beside a long row title.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        // The width is the symbol box, a 4-pixel gap, the text's advance and one spare pixel. For
        // a pixel size of 11, the symbol box is ceil(13.2) = 14.
        return {symbolSize() + 4 + fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The symbol fills a square-wide box across the full height, and the text starts after the
        // same 4-pixel gap that sizeHint counts.
        Symbols::paint(painter, QRectF(0, 0, symbolSize(), height()), m_symbol, font().pixelSize(), m_colour);
        painter.setPen(m_colour);
        painter.drawText(rect().adjusted(symbolSize() + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    int symbolSize() const { return int(std::ceil(font().pixelSize() * 1.2)); }
    QString m_symbol;
    QString m_text;
    QColor m_colour;
};

// The permissions card's frame: subtle fill, radius 10, border inside the edge.
class CardFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SettingsPanelFrame::paintPanel(painter, rect());
    }
};

// The handle is 14 high on a 4-pixel groove. A margin of -5 centres it, since (14 - 4) / 2 = 5.
// The sub-page paints the filled part left of the handle.
constexpr const char* sliderStyle =
    "QSlider { background: transparent; }"
    "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: rgba(255,255,255,38); }"
    "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: rgb(138,232,196); }"
    "QSlider::handle:horizontal { width: 14px; height: 14px; margin: -5px 0; border-radius: 7px;"
    " background: rgb(236,236,236); }";

}  // namespace

CaptureEmptyView::CaptureEmptyView(CaptureStore& store, const NotchViewEnvironment& environment, bool, QWidget* parent)
    : QScrollArea(parent), m_store(store)
{
    setObjectName(u"notch.page.settings"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from control to control, never to the column itself; it scrolls to each.
    setFocusPolicy(Qt::NoFocus);
    // A resizable widget follows the viewport's width, so the wrapping labels wrap to the column.
    // Horizontal scrolling is never needed.
    setWidgetResizable(true);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QScrollArea { background: transparent; }"_s);

    auto* content = new QWidget(this);
    content->setObjectName(u"settings.content"_s);
    auto* stack = new QVBoxLayout(content);
    // There are 2 pixels above and below the column, and 10 pixels between sections.
    stack->setContentsMargins(0, 2, 0, 2);
    stack->setSpacing(10);

    stack->addWidget(new AutoCollapseSettingsView(store, content));
    m_shortcuts = new ShortcutSettingsView(store, content);
    stack->addWidget(m_shortcuts);
    stack->addWidget(new CaptureBehaviorSettingsView(store, content));
    stack->addWidget(new BatchCopySettingsView(store, content));
    stack->addWidget(makeSoundBlock(environment));

    // The divider is 5 pixels high and draws a 1-pixel hairline at y = 2, across the divider's
    // whole width.
    auto* divider = new PaintedWidget(QSize(0, 5), [](QPainter& painter, const QRect& box) {
        painter.fillRect(QRect(box.left(), 2, box.width(), 1), NotchStyle::white(0.12));
    }, content);
    divider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    stack->addWidget(divider);
    stack->addWidget(makeIntroduction());
    stack->addWidget(makePermissionCard());
    stack->addWidget(makeFooter());

    // This row is shown or hidden only by refreshWarning.
    m_warning = new QWidget(content);
    m_warning->setObjectName(u"settings.shortcutWarning"_s);
    auto* warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(4);
    // Aligning the symbol to the top keeps it beside the first line when the text wraps to several
    // lines.
    warningRow->addWidget(new PaintedWidget(QSize(12, 13), [](QPainter& painter, const QRect& box) {
        Symbols::paint(painter, box, u"keyboard", 10, SettingsControls::orange(0.8));
    }, m_warning), 0, Qt::AlignTop);
    auto* warningText = new WrappingLabel(u"Choose another shortcut above, or capture from the menu bar."_s,
                                          Fonts::system(10), SettingsControls::orange(0.8), m_warning);
    warningRow->addWidget(warningText, 1);
    stack->addWidget(m_warning);
    // The stretch keeps the sections packed at the top when the viewport is taller than the
    // content.
    stack->addStretch(1);
    setWidget(content);
    // The page lies on the panel's surface. QScrollArea gives its widget an opaque fill, which would claim the
    // page's area from the surface painted under it: with a compositor the window below would show there.
    content->setAutoFillBackground(false);

    // Each loop ties a group of store signals to one refresh. A change in capture hints reaches
    // both the permissions and the warning.
    for (auto signal : {&CaptureStore::captureSoundEnabledChanged, &CaptureStore::copySoundEnabledChanged,
                        &CaptureStore::captureSoundVolumeChanged})
        connect(&m_store, signal, this, &CaptureEmptyView::refreshSounds);
    for (auto signal : {&CaptureStore::accessibilityGrantedChanged, &CaptureStore::screenRecordingGrantedChanged,
                        &CaptureStore::captureHintsChanged})
        connect(&m_store, signal, this, &CaptureEmptyView::refreshPermissions);
    for (auto signal : {&CaptureStore::captureHintsChanged, &CaptureStore::isRecordingShortcutChanged})
        connect(&m_store, signal, this, &CaptureEmptyView::refreshWarning);
    // These first refreshes need every control built above, so they must come after the make
    // helpers and setWidget.
    refreshSounds();
    refreshPermissions();
    refreshWarning();
}

void CaptureEmptyView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // The page starts at the top each time it is shown, whatever was scrolled before.
    verticalScrollBar()->setValue(0);
}

QWidget* CaptureEmptyView::makeSoundBlock(const NotchViewEnvironment& environment)
{
    // The constructor calls the make helpers before setWidget, so widget() is still null here.
    // Blocks start as children of the scroll area, and adding them to the content's layout moves
    // them into the content.
    auto* block = new QWidget(widget() ? widget() : this);
    block->setObjectName(u"settings.sounds"_s);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);

    auto* toggles = new QHBoxLayout();
    toggles->setSpacing(20);
    m_captureSound = new AccentCheckBox(u"Capture sound"_s, Fonts::system(11), block);
    m_captureSound->setObjectName(u"settings.sounds.capture"_s);
    m_captureSound->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_copySound = new AccentCheckBox(u"Copy sound"_s, Fonts::system(11), block);
    m_copySound->setObjectName(u"settings.sounds.copy"_s);
    m_copySound->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SafeText::setToolTip(*m_copySound, u"Play a short confirmation after copying a shot, image, text, or tree."_s);
    toggles->addWidget(m_captureSound);
    toggles->addWidget(m_copySound);
    toggles->addStretch(1);
    column->addLayout(toggles);
    // These use clicked rather than toggled, because clicked follows only user presses. The
    // setChecked calls in refreshSounds therefore never write back into the store.
    connect(m_captureSound, &QAbstractButton::clicked, this, [this](bool on) { m_store.setCaptureSoundEnabled(on); });
    connect(m_copySound, &QAbstractButton::clicked, this, [this](bool on) { m_store.setCopySoundEnabled(on); });

    column->addWidget(new ShutterSoundPickerView(m_store, environment, block));

    auto* volumeRow = new QHBoxLayout();
    volumeRow->setSpacing(8);
    volumeRow->addWidget(new WrappingLabel(u"Volume"_s, Fonts::system(10), NotchStyle::white(0.6), block), 0,
                         Qt::AlignVCenter);
    m_volume = new SettingsSlider(block);
    m_volume->setObjectName(u"settings.sounds.volume"_s);
    // The slider counts thousandths of the store's 0–1 volume. For example, a volume of 0.35 sits
    // at position 350.
    m_volume->setRange(0, 1000);
    // Keys move it by a percent, Page Up and Page Down by ten.
    m_volume->setSingleStep(10);
    m_volume->setPageStep(100);
    m_volume->setTracking(true);
    m_volume->setFixedHeight(16);
    m_volume->setStyleSheet(QString::fromLatin1(sliderStyle));
    m_volume->setAccessibleName(u"Sound volume"_s);
    SafeText::setToolTip(*m_volume, u"Volume for capture shutters and copy confirmations."_s);
    volumeRow->addWidget(m_volume, 1, Qt::AlignVCenter);
    // With tracking on, every step of a drag writes the volume. For example, position 720 stores
    // 0.72.
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) { m_store.setCaptureSoundVolume(value / 1000.0); });
    // The text reads the store's volume rather than the slider's position. It repaints only when
    // refreshSounds calls update.
    m_percent = new PaintedWidget(QSize(31, 14), [this](QPainter& painter, const QRect& box) {
        painter.setFont(Fonts::monospaced(10));
        painter.setPen(NotchStyle::white(0.6));
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(SettingsPageContent::volumePercent(m_store.captureSoundVolume())) + u'%');
    }, block);
    m_percent->setObjectName(u"settings.sounds.percent"_s);
    volumeRow->addWidget(m_percent, 0, Qt::AlignVCenter);
    column->addLayout(volumeRow);
    return block;
}

QWidget* CaptureEmptyView::makeIntroduction()
{
    auto* introduction = new QWidget(widget() ? widget() : this);
    auto* row = new QHBoxLayout(introduction);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The tile is a 28 × 28 square with corners of radius 8, filled with faint accent, with the
    // lock symbol drawn over it.
    row->addWidget(new PaintedWidget(QSize(28, 28), [](QPainter& painter, const QRect& box) {
        painter.fillPath(ContinuousCorners::roundedRect(QRectF(box), 8), NotchStyle::accent(0.08));
        Symbols::paint(painter, QRectF(box), u"lock.open", 15, NotchStyle::accent());
    }, introduction), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addWidget(new WrappingLabel(u"Capture permissions"_s, Fonts::system(13, QFont::DemiBold), Qt::white, introduction));
    // The text starts empty and is filled in by refreshPermissions.
    m_introduction = new WrappingLabel(QString(), Fonts::system(10), NotchStyle::white(0.5), introduction);
    m_introduction->setObjectName(u"settings.permissions.introduction"_s);
    m_introduction->setLineSpacing(2);
    texts->addWidget(m_introduction);
    row->addLayout(texts, 1);
    return introduction;
}

QWidget* CaptureEmptyView::makePermissionCard()
{
    auto* card = new CardFrame(widget() ? widget() : this);
    card->setObjectName(u"settings.permissions.card"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The row texts, symbols and accessible names come from the content for both permissions off
    // and no hint help. They are set only here: refreshPermissions changes only which of each
    // row's two controls is visible.
    const SettingsPageContent::Permissions content = SettingsPageContent::permissions(false, false, QString());
    // Index 0 is accessibility and index 1 is screen recording. The same order picks the request
    // that each Enable button makes further down.
    const QString names[2] = {u"accessibility"_s, u"screenRecording"_s};
    for (int i = 0; i < 2; ++i) {
        const SettingsPageContent::PermissionRow& rowContent = content.rows[std::size_t(i)];
        if (i == 1) {
            // The separator sits above the second row only. Its 38-pixel indent is the row's 10
            // margin plus the 20 icon plus 8 spacing, so the line starts under the text.
            auto* separator = new PaintedWidget(QSize(0, 1), [](QPainter& painter, const QRect& box) {
                painter.fillRect(box.adjusted(38, 0, 0, 0), NotchStyle::border());
            }, card);
            separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            column->addWidget(separator);
        }
        auto* rowWidget = new QWidget(card);
        rowWidget->setObjectName(u"settings.permissions."_s + names[i]);
        // Each row is 45 pixels high, and the stretches on both sides of the two text lines centre
        // them vertically.
        rowWidget->setFixedHeight(45);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(8);
        const QString symbol = rowContent.symbol;
        row->addWidget(new PaintedWidget(QSize(20, 20), [symbol](QPainter& painter, const QRect& box) {
            Symbols::paint(painter, QRectF(box), symbol, 16, NotchStyle::white(0.6));
        }, rowWidget), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addStretch(1);
        texts->addWidget(new ElidedLine(rowContent.title, Fonts::system(11, QFont::DemiBold), Qt::white, rowWidget));
        texts->addWidget(new ElidedLine(rowContent.detail, Fonts::system(10), NotchStyle::white(0.45), rowWidget));
        texts->addStretch(1);
        row->addLayout(texts, 1);
        row->addSpacing(6);
        // Both the Allowed label and the Enable button go into every row; refreshPermissions then
        // shows exactly one of the two.
        auto* allowed = new UncutSymbolLabel(u"checkmark.circle.fill"_s, u"Allowed"_s, Fonts::system(10, QFont::Medium),
                                        NotchStyle::accent(), rowWidget);
        allowed->setObjectName(u"settings.permissions."_s + names[i] + u".allowed"_s);
        row->addWidget(allowed, 0, Qt::AlignVCenter);
        auto* enable = new CompactPermissionButton(u"Enable"_s, QString(), rowWidget);
        enable->setObjectName(u"settings.permissions."_s + names[i] + u".enable"_s);
        enable->setAccessibleName(rowContent.enableAccessibleName);
        row->addWidget(enable, 0, Qt::AlignVCenter);
        if (i == 0)
            connect(enable, &QAbstractButton::clicked, this, [this] { m_store.requestAccessibility(); });
        else
            connect(enable, &QAbstractButton::clicked, this, [this] { m_store.requestScreenRecording(); });
        // m_rows uses the same index as content.rows, so refreshPermissions can pair them by
        // position.
        m_rows[i] = {allowed, enable};
        column->addWidget(rowWidget);
    }
    return card;
}

QWidget* CaptureEmptyView::makeFooter()
{
    auto* footer = new QWidget(widget() ? widget() : this);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Starts empty; refreshPermissions sets the text.
    m_footer = new WrappingLabel(QString(), Fonts::system(10), NotchStyle::white(0.45), footer);
    m_footer->setObjectName(u"settings.permissions.footer"_s);
    m_footer->setLineSpacing(2);
    column->addWidget(m_footer);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    auto* refresh = new CompactPermissionButton(u"Refresh"_s, u"arrow.clockwise"_s, footer);
    refresh->setObjectName(u"settings.permissions.refresh"_s);
    connect(refresh, &QAbstractButton::clicked, this, [this] { m_store.refreshPermissions(); });
    buttons->addWidget(refresh);
    // Only refreshPermissions decides whether this button shows, through showsReopen.
    m_reopen = new CompactPermissionButton(u"Reopen app"_s, QString(), footer);
    m_reopen->setObjectName(u"settings.permissions.reopen"_s);
    SafeText::setToolTip(*m_reopen,
                         u"Restart Corvalume after a permission change. Session captures will be cleared."_s);
    connect(m_reopen, &QAbstractButton::clicked, this, [this] { m_store.reopenForPermissions(); });
    buttons->addWidget(m_reopen);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return footer;
}

void CaptureEmptyView::refreshSounds()
{
    m_captureSound->setChecked(m_store.captureSoundEnabled());
    m_copySound->setChecked(m_store.copySoundEnabled());
    // The volume is rounded to the nearest thousandth. For example, 0.3456 gives 345.6, which
    // rounds to 346. The slider is moved only when that position differs.
    const int position = int(std::lround(m_store.captureSoundVolume() * 1000));
    if (m_volume->value() != position) {
        // Blocking the signal keeps valueChanged from writing the rounded value back, which would
        // turn a stored 0.3456 into 0.346.
        const QSignalBlocker blocker(m_volume);
        m_volume->setValue(position);
    }
    // The accessible value speaks the same percentage as the painted text beside the slider.
    m_volume->setAccessibleValue(QString::number(SettingsPageContent::volumePercent(m_store.captureSoundVolume()))
                                 + u" percent"_s);
    m_percent->update();
}

void CaptureEmptyView::refreshPermissions()
{
    // The introduction, footer, granted flags and Reopen visibility all come from one content
    // value, built from the two grants and the store's hint help.
    const SettingsPageContent::Permissions content = SettingsPageContent::permissions(
        m_store.accessibilityGranted(), m_store.screenRecordingGranted(), m_store.captureHintHelp());
    m_introduction->setText(content.introduction);
    for (int i = 0; i < 2; ++i) {
        // Each row shows either the Allowed label or the Enable button, never both.
        m_rows[i].allowed->setVisible(content.rows[std::size_t(i)].granted);
        m_rows[i].enable->setVisible(!content.rows[std::size_t(i)].granted);
    }
    m_footer->setText(content.footer);
    m_reopen->setVisible(content.showsReopen);
}

void CaptureEmptyView::refreshWarning()
{
    // The warning's visibility depends on whether any capture shortcut is available and whether a
    // shortcut is being recorded.
    m_warning->setVisible(SettingsPageContent::showsShortcutWarning(m_store.hasAvailableCaptureShortcut(),
                                                                     m_store.isRecordingShortcut()));
}

}  // namespace corvalume
