/*
 * Builds the notch panel and keeps it in step with the store and the screens. Store signals lead
 * to requestChanged, which posts one deferred animateToTarget that retargets both springs; screen
 * changes, Reduce Motion, lock and export lead to resynchronize, which restarts the springs at the
 * target with no motion carried over. Every step, from a retarget, a resynchronize or a tick, ends
 * in apply, which sizes and paints the panel, stops the ticker and hands back the keyboard once
 * both springs settle, writes the trace, and updates attention watching. The two hide flags,
 * combined in isHidden, turn every re-aim into a resynchronize.
 */
#include "Windows/NotchPanelController.h"

#include "Platform/GlobalInputMonitor.h"
#include "Platform/MotionPreference.h"
#include "Presentation/NotchGeometry.h"
#include "Presentation/NotchGeometryTrace.h"
#include "Presentation/NotchPresentation.h"
#include "Stores/CaptureStore.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Support/GeometryTrace.h"
#include "Support/ScreenSpace.h"
#include "Views/NotchRootView.h"
#include "Views/NotchStyle.h"
#include "Windows/NotchAttentionMonitor.h"
#include "Windows/NotchPanel.h"
#include "Windows/ShotDropHostingView.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalume {

NotchPanelController::NotchPanelController(CaptureStore& store, NotchPanelEnvironment environment, QObject* parent)
    : QObject(parent), m_store(&store), m_environment(std::move(environment)), m_panel(std::make_unique<NotchPanel>())
{
    // The springs start at the store's current state, progress 1 or 0 with the matching size, so
    // the first frame shows no motion.
    const double p0 = store.isExpanded() ? 1 : 0;
    // Taken from the store's notch size for now; the resynchronize at the end recomputes it from
    // the chosen screen.
    m_collapsedSize = NotchStyle::collapsedSize(QSizeF(store.notchWidth(), store.notchHeight()));
    const QSizeF s0 = store.isExpanded() ? NotchStyle::expandedSize(store.page()) : m_collapsedSize;
    m_presentation = new NotchPresentation(p0, s0, this);
    const double now = m_environment.clock.now();
    m_motion = NotchMotion(p0, now);
    m_sizeMotion = NotchSizeMotion(s0, m_collapsedSize, maximumSize(m_collapsedSize), now);

    m_rootView = new NotchRootView(store, *m_presentation, m_environment.clock, m_environment.viewTicker,
                                   m_environment.motion);
    m_host = new ShotDropHostingView(m_rootView, m_panel.get());
    m_host->configureDropTarget(&store);
    m_panel->setContentWidget(m_host);

    // The callbacks that the panel and the monitor hold check this pointer, so they do nothing
    // once the store is gone.
    QPointer<CaptureStore> weakStore(&store);
    m_panel->onEscape = [weakStore] {
        if (weakStore)
            weakStore->collapse();
    };

    // Defaults are filled in before the monitor copies these functions, so the monitor and any
    // later reader use the same sources.
    if (!m_environment.mouseLocation)
        m_environment.mouseLocation = [] { return ScreenSpace::current().fromQt(QPointF(QCursor::pos())); };
    if (!m_environment.mouseButtonDown) {
        GlobalInputMonitor* global = m_environment.globalInput;
        m_environment.mouseButtonDown = [global] {
            // A button counts as held when Qt reports one for this application or the global
            // monitor reports one elsewhere; with no global monitor only the first test is made.
            return QGuiApplication::mouseButtons() != Qt::NoButton || (global && global->heldState().buttonDown);
        };
    }
    m_attentionMonitor = std::make_unique<NotchAttentionMonitor>(
        m_panel.get(),
        NotchAttentionMonitor::Sources{m_environment.scheduler, m_environment.mouseLocation,
                                       m_environment.mouseButtonDown, m_environment.globalInput},
        [weakStore](const NotchAttentionSnapshot& s) {
            if (weakStore)
                weakStore->updateNotchAttention(s.pointerInside, s.keyboardFocused, s.menuTracking,
                                                s.mouseButtonDown, s.surfaceVisible);
        },
        [weakStore] {
            if (weakStore)
                weakStore->noteNotchActivity();
        });

    // The destructor clears both store callbacks; the guard also covers a call that comes while
    // the controller is being torn down.
    QPointer<NotchPanelController> self(this);
    store.onRefreshNotchAttention = [self] {
        if (self)
            self->m_attentionMonitor->refresh();
    };
    store.onExportPresentationChange = [self](bool presented) {
        if (self)
            self->setExportPresented(presented);
    };

    connect(&m_environment.screens, &NotchScreenSource::screensChanged, this, [this] {
        // Posted, not handled at once; the guarded pointer drops the task if the controller is
        // gone before it runs.
        m_environment.scheduler.post([self = QPointer<NotchPanelController>(this)] {
            if (self)
                self->resynchronize(u"screen-change"_s);
        });
    });
    connect(&m_environment.motion, &MotionPreference::reduceMotionChanged, this, [this] {
        m_environment.scheduler.post([self = QPointer<NotchPanelController>(this)] {
            // Only turning Reduce Motion on snaps the springs to their targets; turning it off
            // leaves any running motion as it is.
            if (self && self->m_environment.motion.reduceMotion())
                self->resynchronize(u"reduce-motion"_s);
        });
    });
    // Several changes in one turn of the event loop lead to one re-aim, which reads them as they stand.
    connect(&store, &CaptureStore::isExpandedChanged, this, &NotchPanelController::requestChanged);
    connect(&store, &CaptureStore::pageChanged, this, &NotchPanelController::requestChanged);
    connect(&store, &CaptureStore::autoCollapseEnabledChanged, this, &NotchPanelController::requestChanged);
    connect(&store, &CaptureStore::isDropTargetedChanged, this, [this] {
        // Read as the drag comes in, before the store asks for the shelf.
        m_sizeUnderDrag = m_store && m_store->isDropTargeted() ? std::optional(m_panel->frame().size()) : std::nullopt;
        requestChanged();
    });

    // Frames are stepped only through tick, which also ignores them while the ticker is marked
    // stopped.
    m_environment.ticker.onFrame = [self] {
        if (self)
            self->tick();
    };

    // With no preferred screen this places nothing; the panel is first placed on the next screen
    // change or re-aim that finds one.
    resynchronize(u"initial"_s);
}

NotchPanelController::~NotchPanelController()
{
    // Clears every path back into the controller (frame callback, pending re-aim, store callbacks)
    // before the monitor goes, so none runs on a partly destroyed object.
    stopTicker();
    m_environment.ticker.onFrame = {};
    m_pendingReaim.cancel();
    if (m_store) {
        m_store->onRefreshNotchAttention = {};
        m_store->onExportPresentationChange = {};
    }
    m_attentionMonitor.reset();
}

QSizeF NotchPanelController::maximumSize(const QSizeF& collapsedSize)
{
    // Each side separately: a collapsed size of 200 by 32 with an expanded size of 640 by 400
    // gives 640 by 400; a collapsed width of 700 keeps 700.
    return QSizeF(std::max(collapsedSize.width(), NotchStyle::expandedWidth),
                  std::max(collapsedSize.height(), NotchStyle::expandedHeight));
}

void NotchPanelController::setExpandedContent(QWidget* content)
{
    m_rootView->setExpandedContent(content);
}

QSizeF NotchPanelController::targetSize() const
{
    if (!m_store || !m_store->isExpanded())
        return m_collapsedSize;
    // A drag over the panel opens the shelf, a shorter page than settings or a shot's details: the panel
    // keeps the size it had when the drag came in until the drag leaves or drops, so it stays under the
    // pointer and takes the drop where the user aims.
    const QSizeF page = NotchStyle::expandedSize(m_store->page());
    // expandedTo takes the larger of each side: a 500 by 200 shelf under a drag that came in at
    // 500 by 360 stays 500 by 360.
    return m_sizeUnderDrag ? page.expandedTo(*m_sizeUnderDrag) : page;
}

double NotchPanelController::requestedProgress() const
{
    return m_store && m_store->isExpanded() ? 1 : 0;
}

bool NotchPanelController::configureGeometry()
{
    // With no preferred screen this returns false and leaves the previous screen, collapsed size
    // and anchor as they were.
    const std::vector<NotchScreen> screens = m_environment.screens.screens();
    const std::optional<std::size_t> index = NotchGeometry::preferredScreen(screens);
    if (!index)
        return false;
    m_currentScreen = screens[*index];
    const QSizeF notch = NotchGeometry::dimensions(*m_currentScreen);
    if (m_store) {
        m_store->setNotchWidth(notch.width());
        m_store->setNotchHeight(notch.height());
    }
    m_collapsedSize = NotchStyle::collapsedSize(notch);
    // The window's size follows the collapsed size, so a screen with a larger notch can grow the
    // window.
    m_panel->setMaximumFrameSize(maximumSize(m_collapsedSize));
    m_panel->setNotchAnchor(NotchGeometry::frame(*m_currentScreen, notch));
    return true;
}

void NotchPanelController::resynchronize(const QString& reason)
{
    // The ticker stops first and stays stopped if no screen is found.
    stopTicker();
    if (!configureGeometry())
        return;
    const double now = m_environment.clock.now();
    m_motion.reset(requestedProgress(), now);
    // The size spring is rebuilt rather than reset because its collapsed and maximum sizes may
    // have changed with the screen.
    m_sizeMotion = NotchSizeMotion(targetSize(), m_collapsedSize, maximumSize(m_collapsedSize), now);
    apply(m_motion.sample(now), m_sizeMotion.sample(now), now, reason);
}

void NotchPanelController::requestChanged()
{
    // Requests coalesce: while a re-aim is pending, further ones add nothing, and animateToTarget
    // reads the store when it runs.
    if (m_pendingReaim.isPending())
        return;
    m_pendingReaim = m_environment.scheduler.post([self = QPointer<NotchPanelController>(this)] {
        if (self)
            self->animateToTarget();
    });
}

void NotchPanelController::animateToTarget()
{
    updateAttentionMonitoring();
    // While hidden, no motion is shown, so the springs jump straight to the target.
    if (isHidden()) {
        resynchronize(u"hidden-state-change"_s);
        return;
    }
    // The screen is gone: motion stops and the panel stays where it was last placed.
    if (!configureGeometry()) {
        stopTicker();
        return;
    }
    const double now = m_environment.clock.now();
    const bool reduce = m_environment.motion.reduceMotion();
    const NotchMotion::Sample s = m_motion.retarget(requestedProgress(), now, reduce);
    const NotchSizeMotion::Sample z = m_sizeMotion.retarget(targetSize(), now, reduce);
    apply(s, z, now, u"retarget"_s);
    // The ticker runs only while at least one spring still moves; apply stops it once both settle.
    if (!(s.isSettled && z.isSettled))
        startTicker();
}

void NotchPanelController::apply(const NotchMotion::Sample& s, const NotchSizeMotion::Sample& z, double time,
                                 const QString& reason)
{
    if (!m_currentScreen)
        return;
    // The presentation first gets the spring's size, then, after setFrame, the size the panel
    // actually took in whole pixels under the anchor, so the views lay out for the frame on
    // screen.
    m_presentation->update(s.progress, z.size);
    m_panel->setFrame(NotchGeometry::frame(*m_currentScreen, z.size));
    m_presentation->update(s.progress, m_panel->frame().size());
    // Lay out and draw this frame before the step returns.
    m_panel->paintFrame();
    // Settling is the one place focus is handed back, so it happens only after a collapse has
    // finished moving.
    if (s.isSettled && z.isSettled) {
        stopTicker();
        releaseCollapsedKeyFocus();
    }
    logGeometry(s, z, time, reason);
    updateAttentionMonitoring();
}

void NotchPanelController::tick()
{
    // A frame that arrives after stopTicker is ignored.
    if (!m_tickerRunning)
        return;
    const double now = m_environment.clock.now();
    apply(m_motion.sample(now), m_sizeMotion.sample(now), now, u"tick"_s);
}

void NotchPanelController::startTicker()
{
    // Never started without a screen, since apply would do nothing on each frame.
    if (m_tickerRunning || !m_currentScreen)
        return;
    m_tickerRunning = true;
    m_environment.ticker.start();
}

void NotchPanelController::stopTicker()
{
    if (!m_tickerRunning)
        return;
    m_tickerRunning = false;
    m_environment.ticker.stop();
}

void NotchPanelController::releaseCollapsedKeyFocus()
{
    // Only when collapsed, not hidden for lock or export, and the panel holds the keyboard.
    if (!m_store || m_store->isExpanded() || isHidden() || !m_panel->isActiveWindow())
        return;
    // The panel stays on screen but gives the keyboard back to the window that had it.
    if (m_environment.returnKeyboardFocus)
        m_environment.returnKeyboardFocus();
    // Hiding and showing again remaps the window, and the panel is never activated when shown, so
    // it stays on screen without the keyboard; raise keeps it on top.
    m_panel->hide();
    m_panel->show();
    m_panel->raise();
}

void NotchPanelController::updateAttentionMonitoring()
{
    if (!m_attentionMonitor)
        return;
    // Watched only while auto-collapse is on, the panel is expanded, not hidden for lock or
    // export, and visible.
    const bool watch = m_store && m_store->autoCollapseEnabled() && m_store->isExpanded() && !isHidden()
        && m_panel->isVisible();
    m_attentionMonitor->setWatching(watch);
    m_attentionMonitor->refresh();
}

void NotchPanelController::show()
{
    // setScreenLocked and setExportPresented call this when their hiding ends; while either still
    // holds, it does nothing.
    if (isHidden())
        return;
    m_panel->show();
    m_panel->raise();
    updateAttentionMonitoring();
}

void NotchPanelController::setScreenLocked(bool locked)
{
    // A repeated call with the same state changes nothing.
    if (locked == m_isScreenLocked)
        return;
    // Off the screen while it is locked: a window of ours mapped or raised then would show over the lock
    // screen. The panel comes back as the store left it.
    m_isScreenLocked = locked;
    if (locked) {
        // The monitor stops and the springs snap to the target before the window goes, so it is
        // hidden with no motion pending.
        m_attentionMonitor->setWatching(false);
        resynchronize(u"lock-hide"_s);
        m_panel->hide();
    } else {
        // Resynchronizing before show brings the panel back at the store's current target rather
        // than where it was hidden.
        resynchronize(u"lock-return"_s);
        show();
    }
}

void NotchPanelController::setExportPresented(bool presented)
{
    // Unlike setScreenLocked, a repeated state is not ignored: each call resynchronizes again.
    if (presented) {
        m_isExportPresented = true;
        m_attentionMonitor->setWatching(false);
        resynchronize(u"export-hide"_s);
        m_panel->hide();
    } else {
        m_isExportPresented = false;
        resynchronize(u"export-return"_s);
        show();
    }
}

void NotchPanelController::logGeometry(const NotchMotion::Sample& s, const NotchSizeMotion::Sample& z, double time,
                                       const QString& reason)
{
    // Read on each step, so a trace starts or stops as the variable is set or cleared; an empty
    // value writes nothing.
    const QString path = qEnvironmentVariable(NotchGeometryTrace::environmentVariable);
    if (path.isEmpty() || !m_currentScreen || !m_store)
        return;
    NotchGeometryTraceFrame frame;
    frame.time = time;
    frame.reason = reason;
    frame.expanded = m_store->isExpanded();
    frame.page = m_store->page();
    frame.progress = s;
    frame.size = z;
    frame.screen = m_currentScreen->frame;
    frame.panel = m_panel->frame();
    frame.host = QRectF(QPointF(), QSizeF(m_host->size()));  // the content fills the frame
    frame.presentation = m_presentation->size();
    GeometryTrace::append(path, NotchGeometryTrace::line(frame));
}

}  // namespace corvalume
