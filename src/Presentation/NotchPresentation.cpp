/*
 * Keeps the last progress and size passed to update and emits each property's signal only on an
 * exact change, progress before size.
 */
#include "Presentation/NotchPresentation.h"

namespace corvalume {

NotchPresentation::NotchPresentation(double progress, const QSizeF& size, QObject* parent)
    : QObject(parent), m_progress(progress), m_size(size)
{
}

void NotchPresentation::update(double progress, const QSizeF& size)
{
    if (progress != m_progress) {
        m_progress = progress;
        Q_EMIT progressChanged();
    }
    if (size != m_size) {
        m_size = size;
        Q_EMIT sizeChanged();
    }
}

}  // namespace corvalume
