#pragma once

#include "Views/AccessibleControl.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>

namespace corvalume {

// A flat button drawn as a symbol followed by one line of text, both in one colour, optionally on a
// capsule (which then takes the clicks). Used for the notch's small text actions. The text is plain and
// elided when the button is narrower than it.
class SymbolTextButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SymbolTextButton(QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }
    void setForeground(const QColor& colour);
    const QColor& foreground() const { return m_foreground; }
    // Transparent: no capsule.
    void setCapsule(const QColor& fill, qreal horizontalPadding);
    const QColor& capsule() const { return m_capsule; }
    void setTextFont(const QFont& font);
    void setFixedContentHeight(int height);

    // ^QWidget
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws a symbol and a text side by side in `rect`, left-aligned and vertically centred.
    static void paintContent(QPainter& painter, const QRectF& rect, const QString& symbol, const QString& text,
                             const QFont& font, const QColor& colour, Qt::Alignment alignment = Qt::AlignLeft);
    static qreal contentWidth(const QString& symbol, const QString& text, const QFont& font);
    static constexpr qreal symbolSpacing = 4;

protected:
    // ^QAbstractButton
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QString m_symbol;
    QColor m_foreground = Qt::white;
    QColor m_capsule = Qt::transparent;
    qreal m_padding = 0;
    int m_height = 16;
    QFont m_font;
};

// The same look without an action: a symbol and one line of text; a label for assistive tools.
class SymbolLabel : public QWidget, public AccessibleControl {
    Q_OBJECT

public:
    explicit SymbolLabel(QWidget* parent = nullptr);

    void setContent(const QString& symbol, const QString& text);
    const QString& text() const { return m_text; }
    const QString& symbol() const { return m_symbol; }
    void setForeground(const QColor& colour);
    void setTextFont(const QFont& font);
    void setContentAlignment(Qt::Alignment alignment);

    // ^QWidget
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_text;
    QColor m_foreground = Qt::white;
    QFont m_font;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

}  // namespace corvalume
