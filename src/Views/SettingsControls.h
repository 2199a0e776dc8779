#pragma once

#include "Views/AccessibleControl.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QSlider>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace corvalume {

class CaptureStore;

// The small controls the settings page is built from, drawn in the notch's dark look.
namespace SettingsControls {

// The system orange of warnings, at `alpha`.
QColor orange(qreal alpha);

// A label that wraps onto as many lines as it needs; plain text only.
class WrappingLabel;

}  // namespace SettingsControls

// The rounded panel every settings group sits in: the subtle fill, radius 10, a 1-pixel border inside
// its edge, 10 pixels of inset, and a vertical column of the given spacing. For assistive tools one
// container holding its rows.
class SettingsPanelFrame : public QWidget, public AccessibleControl {
    Q_OBJECT

public:
    SettingsPanelFrame(int spacing, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }
    // The panel's look, drawn over the whole of `rect`.
    static void paintPanel(QPainter& painter, const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_column;
};

class AccentCheckBox;

namespace SettingsControls {

// One of the store's switches: how it is read, written and heard of.
struct StoreSwitch {
    bool (CaptureStore::*read)() const;
    void (CaptureStore::*write)(bool);
    void (CaptureStore::*changed)();
};

// A switch row bound to the store: the checkbox titled `title` in `titleFont`, with `detail` (when not
// empty) wrapping below in 10-pixel type at 45 % white and read out as its description; it shows the
// store's value, writes the user's clicks and follows every change.
AccentCheckBox* switchRow(CaptureStore& store, const StoreSwitch& binding, const QString& title, const QFont& titleFont,
                          const QString& detail, QWidget* parent);

}  // namespace SettingsControls

// A checkbox whose label is part of the control: a title line and, optionally, a detail line that
// wraps below it. Clicking anywhere on it toggles it, and so does Space once Tab has reached it.
class AccentCheckBox final : public QAbstractButton, public AccessibleControl {
    Q_OBJECT

public:
    AccentCheckBox(const QString& title, const QFont& titleFont, QWidget* parent = nullptr);
    void setDetail(const QString& detail, const QFont& font, const QColor& colour);
    void setTitleColour(const QColor& colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int indicatorSize = 14;
    static constexpr int labelInset = 20;  // from the left edge to the title

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    QRect titleRect(int width) const;
    QRect detailRect(int width) const;

    QFont m_titleFont;
    QColor m_titleColour{Qt::white};
    QString m_detail;
    QFont m_detailFont;
    QColor m_detailColour;
};

// A small segmented picker: one segment per label, exactly one selected (or none for a stray value);
// shown dimmed and ignoring clicks while disabled. For assistive tools a group named as the picker,
// carrying its value, that holds one radio button per segment. Tab reaches the picker at its selected
// segment; the arrow keys choose the segment beside it, Space, Enter and Return the focused one, each
// as a click on that segment would.
class SegmentedControl final : public QWidget, public AccessibleControl {
    Q_OBJECT

public:
    SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);
    std::optional<int> selectedIndex() const { return m_selected; }
    void setSelectedIndex(std::optional<int> index);
    const QStringList& labels() const { return m_labels; }
    // The rectangle of one segment, for clicks.
    QRect segmentRect(int index) const;
    // The button of one segment.
    QAbstractButton* segment(int index) const;

    QSize sizeHint() const override;

    static constexpr int height = 22;

Q_SIGNALS:
    // The user chose a segment.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList m_labels;
    std::vector<QAbstractButton*> m_segments;
    std::optional<int> m_selected;
};

// The compact bordered button of the permissions card: 11-pixel medium label, 28 high, as wide as its
// label, dimmed while held; Tab reaches it.
class CompactPermissionButton final : public QAbstractButton {
    Q_OBJECT

public:
    CompactPermissionButton(const QString& title, const QString& symbol = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    QString m_symbol;
};

// The settings page's horizontal slider, which Tab reaches; its value for assistive tools is set by its
// owner ("65 percent"). It moves by dragging, clicking and its keys, never by the wheel: the wheel goes on
// to the page, which scrolls past the slider as past any other control.
class SettingsSlider final : public QSlider, public AccessibleControl {
    Q_OBJECT

public:
    explicit SettingsSlider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

class SettingsControls::WrappingLabel final : public QWidget, public AccessibleControl {
public:
    WrappingLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setColour(const QColor& colour);
    const QColor& colour() const { return m_colour; }
    // Extra pixels between lines.
    void setLineSpacing(int pixels);
    int lineSpacing() const { return m_lineSpacing; }
    // How each line sits across the width: leading by default, or centred.
    void setAlignment(Qt::Alignment alignment);
    void setMinimumTextHeight(int pixels) { m_minimumHeight = pixels; updateGeometry(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
    int m_lineSpacing = 0;
    int m_minimumHeight = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

}  // namespace corvalume
