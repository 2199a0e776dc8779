#pragma once

#include <QObject>
#include <QSizeF>

namespace corvalume {

// The notch panel's expansion progress (0 collapsed ... 1 expanded) and current size in points, written
// by the panel controller on every frame step and read by the root view. Each property notifies only when
// the assigned value differs from the stored one. Main thread only.
class NotchPresentation : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QSizeF size READ size NOTIFY sizeChanged)

public:
    NotchPresentation(double progress, const QSizeF& size, QObject* parent = nullptr);

    double progress() const { return m_progress; }
    QSizeF size() const { return m_size; }

    // Assigns the progress, then the size.
    void update(double progress, const QSizeF& size);

Q_SIGNALS:
    void progressChanged();
    void sizeChanged();

private:
    double m_progress;
    QSizeF m_size;
};

}  // namespace corvalume
