#pragma once

#include "Views/NotchActionStyle.h"

#include <QAbstractButton>

namespace corvalume {

// An action button drawn with NotchActionStyle: as wide as its label, 33 high; the whole rounded
// rectangle takes clicks.
class NotchActionButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit NotchActionButton(const QString& text, bool prominent = false, QWidget* parent = nullptr);

    void setProminent(bool prominent);
    bool isProminent() const { return m_style.prominent; }
    // A symbol drawn before the text; empty for none.
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }

    // ^QWidget
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // ^QAbstractButton
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    NotchActionStyle m_style;
    QString m_symbol;
};

}  // namespace corvalume
