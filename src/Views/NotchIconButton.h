#pragma once

#include <QAbstractButton>

namespace corvalume {

// A round 26 × 26 button carrying one symbol, drawn with NotchIconButtonStyle; the circle takes clicks.
class NotchIconButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit NotchIconButton(const QString& symbol, QWidget* parent = nullptr);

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
    QString m_symbol;
};

}  // namespace corvalume
