#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QMimeData;

namespace corvalume {

class CaptureStore;
class DragContents;

// The notch panel's content: it hosts the root view and is the drop target of the whole panel. A drag of
// the card's capture id or of something to import, anywhere over the panel (the collapsed strip
// included), is offered to the store; while the store can take it, the panel opens on the shelf under
// the pointer, and the drop is handed to the store.
//
// What a drag carries is read from its source once per drag: every move is judged again by the store,
// from what was read, so a source that is slow to answer costs the interface one wait, not one per move.
class ShotDropHostingView : public QWidget {
    Q_OBJECT

public:
    // `rootView` fills the host; the host takes it over.
    explicit ShotDropHostingView(QWidget* rootView, QWidget* parent = nullptr);
    ~ShotDropHostingView() override;

    // Called once, right after construction: the store decides on and receives drops.
    void configureDropTarget(CaptureStore* store);

    QWidget* rootView() const { return m_rootView; }

    // The types the host registers, in order: the card's capture id, then every type the import reads.
    static const QStringList& registeredTypes();
    // Whether the drag carries one of them.
    static bool carriesRegisteredType(const QMimeData& drop);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The step shared by entering and moving: true (and the shelf requested) when the store takes it.
    bool updateDrag(const QMimeData& drop);

    QWidget* m_rootView;
    QPointer<CaptureStore> m_store;
    std::unique_ptr<DragContents> m_drag;  // the drag over the host, while there is one
};

}  // namespace corvalume
