#include "Windows/ShotDropHostingView.h"

#include "Platform/PasteboardType.h"
#include "Services/CaptureImportService.h"
#include "Stores/CaptureStore.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QVBoxLayout>

namespace corvalume {

ShotDropHostingView::ShotDropHostingView(QWidget* rootView, QWidget* parent) : QWidget(parent), m_rootView(rootView)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(rootView);
}

void ShotDropHostingView::configureDropTarget(CaptureStore* store)
{
    m_store = store;
    setAcceptDrops(true);
}

const QStringList& ShotDropHostingView::registeredTypes()
{
    static const QStringList types = QStringList{PasteboardType::captureID} + CaptureImportService::readableTypes();
    return types;
}

bool ShotDropHostingView::carriesRegisteredType(const QMimeData& drop)
{
    const QStringList& registered = registeredTypes();
    for (const QString& format : drop.formats()) {
        // Peers may add parameters ("text/plain;charset=utf-8").
        if (registered.contains(format.section(u';', 0, 0).trimmed(), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool ShotDropHostingView::updateDrag(const QMimeData& drop)
{
    if (!m_store || !m_store->canReceiveDrop(drop))
        return false;
    m_store->setDropTargeted(true);
    m_store->showShelf();
    return true;
}

void ShotDropHostingView::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag without a registered type never reaches the store. Any other is let in, so that every move
    // asks the store again; only a drag the store takes shows the copy operation.
    if (!event->mimeData() || !carriesRegisteredType(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(updateDrag(*event->mimeData()) ? Qt::CopyAction : Qt::IgnoreAction);
    event->accept();
}

void ShotDropHostingView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && carriesRegisteredType(*event->mimeData()) && updateDrag(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ShotDropHostingView::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_store)
        m_store->setDropTargeted(false);
    event->accept();
}

void ShotDropHostingView::dropEvent(QDropEvent* event)
{
    bool taken = false;
    if (m_store && event->mimeData() && m_store->canReceiveDrop(*event->mimeData()))
        taken = m_store->receiveDrop(*event->mimeData());
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    if (m_store)
        m_store->setDropTargeted(false);
}

}  // namespace corvalume
