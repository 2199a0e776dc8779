#pragma once

#include "Support/FrameTicker.h"
#include "Views/AccessibleControl.h"
#include "Views/CapturePreviewContent.h"
#include "Views/NotchActionStyle.h"

#include <QAbstractButton>

#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <memory>

class QTextDocument;
class QTextEdit;

namespace corvalume {

class FrameClock;

namespace SettingsControls {
class WrappingLabel;
}

// Small pieces shared by the detail page, its notes and the batch review.
namespace parts {

// A label that shows its text exactly as given (never markup), in `font` and `colour`.
QLabel* textLabel(const QFont& font, const QColor& colour, QWidget* parent, bool wraps = false);
// A label showing one symbol at `pixelSize` in `colour`.
QLabel* symbolLabel(const QString& symbol, qreal pixelSize, const QColor& colour, QWidget* parent);
// A scroll area with no frame and no background of its own, and thin dark scrollers.
void makeTransparent(QScrollArea& area);
// Thin translucent scrollers over a dark background, for any scrolling view of these pages.
QString scrollerStyleSheet();
// Puts `spacing` pixels of extra space under every line of `document`'s text.
void setLineSpacing(QTextDocument& document, qreal spacing);
// Makes `edit` a read-only, selectable, frameless text on the dark background: `text` in `font` and
// `colour`, `margin` around it, `lineSpacing` pixels between its lines, and no scroll bars (its container
// scrolls).
void setUpReadOnlyText(QTextEdit& edit, const QString& text, const QFont& font, const QColor& colour, qreal margin,
                       qreal lineSpacing);

// One line of plain text cut with "…" at the end when it does not fit; a label for assistive tools.
class ElidedLabel final : public QWidget, public AccessibleControl {
    Q_OBJECT

public:
    ElidedLabel(const QFont& font, const QColor& colour, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    QColor m_colour;
};

// An action button in NotchActionStyle that is drawn at 40 % while disabled.
class DimmingActionButton final : public QAbstractButton {
public:
    DimmingActionButton(const QString& text, bool prominent, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr qreal disabledOpacity = 0.4;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& position) const override;

private:
    NotchActionStyle m_style;
    QString m_symbol;
};

// A one-pixel hairline in the border colour, as wide as it is laid out; not an accessibility element.
class Divider final : public QWidget, public AccessibleControl {
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// One segment of a bar of choices (the detail page's tabs, the pickers of the settings and the batch
// review): checkable, its title both its text and its accessible name, `height` high and as wide as the
// bar lets it grow; for assistive tools a page tab or a radio button, as `role` says. Each bar draws its
// own segments and decides which of them Tab reaches (none by default). A segment with the keyboard
// focus is chosen with Space, Enter or Return, and the arrow keys choose the segment beside it and move
// the focus there, each as a click on that segment would.
class SegmentButton : public QAbstractButton, public AccessibleControl {
    Q_OBJECT

public:
    SegmentButton(const QString& title, int height, AccessibleRole role, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Clicks the next enabled segment of the bar in `direction` (-1 or 1) and gives it the focus.
    void chooseNeighbour(int direction);
};

// The track such a bar sits on: a rounded rectangle of `radius` (continuous corners) in the subtle fill,
// `height` high.
class SegmentTrack final : public QWidget {
public:
    SegmentTrack(int height, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_radius;
};

// What a tab shows when it has nothing: a symbol, a title and a sentence, centred in a scroll view. The
// sentence wraps at most 300 wide, its lines centred, 3 pixels apart.
class PreviewUnavailableView final : public QScrollArea {
public:
    static constexpr int detailWidth = 300;
    static constexpr int detailLineSpacing = 3;

    explicit PreviewUnavailableView(const PreviewPlaceholder& content, QWidget* parent = nullptr);
    void setContent(const PreviewPlaceholder& content);
    const PreviewPlaceholder& content() const { return m_content; }
    SettingsControls::WrappingLabel* detail() const { return m_detail; }

private:
    PreviewPlaceholder m_content;
    QLabel* m_symbol;
    QLabel* m_title;
    SettingsControls::WrappingLabel* m_detail;
};

// A small indeterminate progress ring that turns once a second while shown.
class Spinner final : public QWidget {
public:
    Spinner(FrameClock& clock, std::unique_ptr<FrameTicker> ticker, QWidget* parent = nullptr);
    ~Spinner() override;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    FrameClock& m_clock;
    std::unique_ptr<FrameTicker> m_ticker;
};

}  // namespace parts

}  // namespace corvalume
