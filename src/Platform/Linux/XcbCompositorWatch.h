#pragma once

#include "Platform/CompositorWatch.h"
#include "Platform/Linux/XcbConnection.h"

#include <memory>

class QSocketNotifier;

namespace corvalume {

// Watches the owner of the _NET_WM_CM_S<screen> selection, live, through XFixes selection events on a
// connection of its own. Without a display it reports no compositor and never signals.
class XcbCompositorWatch final : public CompositorWatch {
    Q_OBJECT

public:
    explicit XcbCompositorWatch(QObject* parent = nullptr);
    ~XcbCompositorWatch() override;

    bool isCompositing() const override { return m_compositing; }

private:
    void readEvents();
    bool ownerPresent();

    XcbConnection m_connection;
    quint32 m_selection = 0;
    quint8 m_xfixesEvent = 0;
    bool m_compositing = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace corvalume
