#include "Windows/ShotDropHostingView.h"

#include "Platform/PasteboardType.h"
#include "Services/CaptureImportService.h"
#include "Stores/CaptureStore.h"

#include <QDragEnterEvent>
#include <QHash>
#include <QMimeData>
#include <QVBoxLayout>

namespace corvalume {

// What one drag carries, as the host judges it: the source's formats, listed when the drag enters, and the
// data of each format asked for, read from the source the first time and kept for the rest of the drag.
// The source is only reached during the event that hands it over.
class DragContents final : public QMimeData {
public:
    explicit DragContents(const QMimeData& source) : m_formats(source.formats()) {}

    // The source for the event being handled; none between events.
    void setSource(const QMimeData* source) { m_source = source; }

    QStringList formats() const override { return m_formats; }
    bool hasFormat(const QString& format) const override { return m_formats.contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        if (const auto it = m_read.constFind(format); it != m_read.constEnd())
            return *it;
        if (!m_source || !m_formats.contains(format))
            return {};
        const QByteArray data = m_source->data(format);
        m_read.insert(format, data);
        return data;
    }

private:
    const QStringList m_formats;
    const QMimeData* m_source = nullptr;
    mutable QHash<QString, QByteArray> m_read;
};

ShotDropHostingView::ShotDropHostingView(QWidget* rootView, QWidget* parent) : QWidget(parent), m_rootView(rootView)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(rootView);
}

ShotDropHostingView::~ShotDropHostingView() = default;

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
    m_drag.reset();
    if (!event->mimeData() || !carriesRegisteredType(*event->mimeData())) {
        event->ignore();
        return;
    }
    m_drag = std::make_unique<DragContents>(*event->mimeData());
    m_drag->setSource(event->mimeData());
    event->setDropAction(updateDrag(*m_drag) ? Qt::CopyAction : Qt::IgnoreAction);
    m_drag->setSource(nullptr);
    event->accept();
}

void ShotDropHostingView::dragMoveEvent(QDragMoveEvent* event)
{
    bool taken = false;
    if (m_drag && event->mimeData()) {
        m_drag->setSource(event->mimeData());
        taken = updateDrag(*m_drag);
        m_drag->setSource(nullptr);
    }
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ShotDropHostingView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_drag.reset();
    if (m_store)
        m_store->setDropTargeted(false);
    event->accept();
}

void ShotDropHostingView::dropEvent(QDropEvent* event)
{
    // The store's verdict is asked once more from what the drag carries; the drop itself reads the source.
    const std::unique_ptr<DragContents> drag = std::move(m_drag);
    bool judged = false;
    if (m_store && drag && event->mimeData()) {
        drag->setSource(event->mimeData());
        judged = m_store->canReceiveDrop(*drag);
        drag->setSource(nullptr);
    }
    bool taken = false;
    if (judged && m_store)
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
