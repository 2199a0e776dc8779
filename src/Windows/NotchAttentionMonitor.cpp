/*
 * Condenses Qt's own events, a periodic poll and, optionally, other applications' pointer input
 * into NotchAttentionSnapshot values for the panel and its child windows. setWatching(true)
 * installs an application-wide event filter, the poll and the global monitor. Every source ends in
 * refresh, which rebuilds the snapshot from the current windows, focus, pointer and menus, and in
 * publish, which reports only changes. A generation counter, bumped on each start or stop,
 * together with a shared pointer to this that callbacks hold weakly, turns callbacks from an
 * earlier watch, or from after destruction, into no-ops. Two fields carry keyboard state between
 * events: the window the user last typed in, and whether a click outside the panel dismissed its
 * focus.
 */
#include "Windows/NotchAttentionMonitor.h"

#include "Platform/GlobalInputMonitor.h"
#include "Platform/KeyCodeMap.h"
#include "Support/ScreenSpace.h"
#include "Windows/NotchPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

namespace corvalume {

namespace {

// Where a window shows on screen: the notch panel only where its frame is, any other all of it.
QRectF visibleFrame(const QWidget* window)
{
    // The notch panel's window can be larger than the frame it draws, so only that frame counts;
    // other windows convert their Qt frame geometry into y-up space.
    if (const auto* notch = qobject_cast<const NotchPanel*>(window))
        return notch->frame();
    return ScreenSpace::current().fromQt(QRectF(window->frameGeometry()));
}

}  // namespace

NotchAttentionMonitor::NotchAttentionMonitor(QWidget* panel, Sources sources,
                                             std::function<void(const Snapshot&)> onSnapshot,
                                             std::function<void()> onActivity)
    : m_panel(panel)
    , m_sources(std::move(sources))
    , m_onSnapshot(std::move(onSnapshot))
    , m_onActivity(std::move(onActivity))
    , m_self(std::make_shared<NotchAttentionMonitor*>(this))
{
}

NotchAttentionMonitor::~NotchAttentionMonitor()
{
    // Reset before uninstall, so any callback that runs during teardown finds no monitor.
    m_self.reset();
    uninstall();  // reports nothing
}

bool NotchAttentionMonitor::isRendered(const QWidget* window)
{
    // A null window, and a fully transparent one, count as not rendered.
    return window && window->isVisible() && !window->isMinimized() && window->windowOpacity() > 0;
}

bool NotchAttentionMonitor::ignoresMouse(const QWidget* window)
{
    // A window can ignore the pointer through a widget attribute, a widget flag, or a flag set
    // directly on its native QWindow.
    if (window->testAttribute(Qt::WA_TransparentForMouseEvents))
        return true;
    if (window->windowFlags().testFlag(Qt::WindowTransparentForInput))
        return true;
    const QWindow* handle = window->windowHandle();
    return handle && handle->flags().testFlag(Qt::WindowTransparentForInput);
}

std::vector<QWidget*> NotchAttentionMonitor::interactiveWindows() const
{
    std::vector<QWidget*> result;
    // std::function lets the lambda recurse. A window that is hidden or ignores the pointer is
    // skipped together with every window attached below it. Each level scans all top-level widgets
    // for those whose parent's window is `root`.
    const std::function<void(QWidget*)> visit = [&](QWidget* root) {
        if (!isRendered(root) || ignoresMouse(root))
            return;
        result.push_back(root);
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if (candidate != root && candidate->parentWidget() && candidate->parentWidget()->window() == root)
                visit(candidate);
        }
    };
    if (m_panel)
        visit(m_panel);
    return result;
}

bool NotchAttentionMonitor::belongsToPanel(const QWidget* window) const
{
    if (!m_panel || !window || !isRendered(window) || ignoresMouse(window))
        return false;
    // Climbs from window to parent window until none is left: a popup parented into a dialog that
    // is parented to the panel reaches the panel in two steps.
    for (const QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == m_panel)
            return true;
    }
    return false;
}

NotchAttentionMonitor::ResponderKind NotchAttentionMonitor::responderKind(const QWidget* window)
{
    const QWidget* responder = window ? window->focusWidget() : nullptr;
    // No focus widget, or focus on the window itself, counts as nothing focused.
    if (!responder || responder == window)
        return ResponderKind::none;
    if (const auto* text = qobject_cast<const QTextEdit*>(responder)) {
        if (!text->isReadOnly())
            return ResponderKind::editableText;
        // Read-only text counts only with a mouse-selectable selection; without one it falls
        // through and becomes a control.
        if (text->textInteractionFlags() & Qt::TextSelectableByMouse && text->textCursor().hasSelection())
            return ResponderKind::selectedText;
    } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(responder)) {
        if (!plain->isReadOnly())
            return ResponderKind::editableText;
        if (plain->textInteractionFlags() & Qt::TextSelectableByMouse && plain->textCursor().hasSelection())
            return ResponderKind::selectedText;
    }
    // A read-only line edit is only a control.
    if (const auto* field = qobject_cast<const QLineEdit*>(responder))
        return field->isReadOnly() ? ResponderKind::control : ResponderKind::editableText;
    return ResponderKind::control;
}

void NotchAttentionMonitor::setWatching(bool watching)
{
    // Returning early keeps the generation unchanged when the state repeats.
    if (watching == m_isWatching)
        return;
    // Any callback captured under the previous generation is now ignored.
    ++m_generation;
    m_isWatching = watching;
    if (watching) {
        install();
        refresh();
    } else {
        uninstall();
        // Clears menu and keyboard state so the next watch starts fresh; the empty snapshot
        // reports the stop.
        m_trackingMenus.clear();
        m_keyboardInteractionWindow.clear();
        m_pointerDismissedKeyboardFocus = false;
        publish(Snapshot());
    }
}

void NotchAttentionMonitor::install()
{
    const quint64 generation = m_generation;
    const std::weak_ptr<NotchAttentionMonitor*> weak = m_self;
    qApp->installEventFilter(this);
    m_filterInstalled = true;
    if (m_sources.globalInput) {
        // The result is kept so uninstall stops only a monitor that actually started.
        m_globalStarted = m_sources.globalInput->start([weak, generation](const GlobalInputMonitor::Event& event) {
            const auto self = weak.lock();
            if (!self)
                return;
            switch (event.kind) {
            case GlobalInputMonitor::Event::Kind::buttonDown:
                (*self)->handleGlobal(generation, true);
                break;
            case GlobalInputMonitor::Event::Kind::buttonUp:
            case GlobalInputMonitor::Event::Kind::pointerMotion:
            case GlobalInputMonitor::Event::Kind::scroll:
                (*self)->handleGlobal(generation, false);
                break;
            default:  // keys of other applications are not watched
                break;
            }
        });
    }
    // The poll checks the generation itself; refresh also returns while not watching.
    m_poll = m_sources.scheduler.every(pollInterval, [weak, generation] {
        if (const auto self = weak.lock(); self && (*self)->m_generation == generation)
            (*self)->refresh();
    });
}

void NotchAttentionMonitor::uninstall()
{
    m_poll.cancel();
    m_poll = {};
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    if (m_globalStarted) {
        m_sources.globalInput->stop();
        m_globalStarted = false;
    }
}

void NotchAttentionMonitor::refresh()
{
    if (!m_isWatching)
        return;
    // A destroyed or hidden panel ends watching, which publishes an empty snapshot.
    if (!m_panel || !isRendered(m_panel)) {
        setWatching(false);
        return;
    }
    const std::vector<QWidget*> windows = interactiveWindows();
    // Without a mouse-location source, the pointer is taken to be at the origin.
    const QPointF pointer = m_sources.mouseLocation ? m_sources.mouseLocation() : QPointF();
    QWidget* key = nullptr;
    // The first active window in depth-first order holds the keyboard.
    for (QWidget* window : windows) {
        if (window->isActiveWindow()) {
            key = window;
            break;
        }
    }
    Snapshot snapshot;
    // Focus counts unless a click outside the panel dismissed it; the last argument says whether
    // the user typed in that same window.
    snapshot.keyboardFocused = !m_pointerDismissedKeyboardFocus
        && NotchAttention::hasMeaningfulKeyboardFocus(key != nullptr, responderKind(key),
                                                      key && m_keyboardInteractionWindow == key);
    std::vector<QRectF> frames;
    for (QWidget* window : windows)
        frames.push_back(visibleFrame(window));
    snapshot.pointerInside = NotchAttention::pointerInside(frames, pointer);
    snapshot.menuTracking = !m_trackingMenus.isEmpty();
    // Without a button source, no button is treated as down.
    snapshot.mouseButtonDown = m_sources.mouseButtonDown && m_sources.mouseButtonDown();
    // Always true here, because a panel that isn't rendered stopped watching above.
    snapshot.surfaceVisible = true;
    publish(snapshot);
}

void NotchAttentionMonitor::publish(const Snapshot& snapshot)
{
    // Equal snapshots are dropped, so callers see only changes.
    if (snapshot == m_lastSnapshot)
        return;
    m_lastSnapshot = snapshot;
    if (m_onSnapshot)
        m_onSnapshot(snapshot);
}

QWidget* NotchAttentionMonitor::topLevelOf(QObject* receiver) const
{
    // Events arrive at the QWindow first; it is mapped back to its widget by scanning the
    // top-level widgets, and any other receiver gives null.
    if (auto* window = qobject_cast<QWindow*>(receiver)) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == window)
                return widget;
        }
    }
    return nullptr;
}

bool NotchAttentionMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_isWatching)
        return false;
    const quint64 generation = m_generation;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Input reaches the window first and its widgets after; look at it once, at the window.
        if (!watched->isWindowType())
            return false;
        // Null when no widget owns the QWindow; belongsToPanel then returns false.
        QWidget* window = topLevelOf(watched);
        const bool panelEvent = belongsToPanel(window);
        Input input = Input::other;
        // A double click counts as a press.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            input = Input::mouseDown;
        else if (event->type() == QEvent::KeyPress && !KeyCodeMap::isModifierQtKey(static_cast<QKeyEvent*>(event)->key()))
            input = Input::keyDown;
        // Motion, enter and leave get no second look, so a posted task is not queued for every
        // move.
        const bool highFrequency = event->type() == QEvent::MouseMove || event->type() == QEvent::Enter
            || event->type() == QEvent::Leave;
        handle(input, panelEvent, window, !highFrequency, generation);
        return false;
    }
    case QEvent::Show:
    case QEvent::Hide:
        // Any QMenu in the application is tracked, matched by class name; a menu showing counts as
        // activity.
        if (watched->inherits("QMenu")) {
            if (event->type() == QEvent::Show) {
                m_trackingMenus.insert(watched);
                if (m_onActivity)
                    m_onActivity();
            } else {
                m_trackingMenus.remove(watched);
            }
            refresh();
            return false;
        }
        // Shows and hides of other windows are handled like activation, move and resize.
        [[fallthrough]];
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Move:
    case QEvent::Resize: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only top-level windows that belong to the panel matter here.
        if (!widget || !widget->isWindow() || !belongsToPanel(widget))
            return false;
        if (event->type() == QEvent::WindowDeactivate) {
            // A window that loses activation no longer counts as the one the user typed in.
            if (m_keyboardInteractionWindow == widget)
                m_keyboardInteractionWindow.clear();
        } else if (event->type() == QEvent::WindowActivate) {
            // Activating a panel window restores keyboard focus after an outside click dismissed
            // it.
            m_pointerDismissedKeyboardFocus = false;
        }
        refresh();
        return false;
    }
    default:
        return false;
    }
}

void NotchAttentionMonitor::handle(Input input, bool isPanelEvent, QWidget* window, bool deferSecondLook,
                                   quint64 generation)
{
    // Drops events from an earlier watch.
    if (!m_isWatching || generation != m_generation)
        return;
    if (input == Input::mouseDown) {
        m_keyboardInteractionWindow.clear();
        // A click inside the panel keeps keyboard focus; a click anywhere else dismisses it until
        // a key press or activation in the panel.
        m_pointerDismissedKeyboardFocus = !isPanelEvent;
    } else if (input == Input::keyDown && isPanelEvent) {
        // Remembers the panel window the user typed in, which refresh passes on as keyboard
        // interaction.
        m_keyboardInteractionWindow = window;
        m_pointerDismissedKeyboardFocus = false;
    }
    if (isPanelEvent && m_onActivity)
        m_onActivity();
    refresh();
    if (deferSecondLook) {
        // Focus and activation change only after the event is dispatched: look once more then.
        const std::weak_ptr<NotchAttentionMonitor*> weak = m_self;
        // The generation check here also drops this second look if watching stopped and restarted
        // in between.
        m_sources.scheduler.post([weak, generation] {
            if (const auto self = weak.lock(); self && (*self)->m_isWatching && (*self)->m_generation == generation)
                (*self)->refresh();
        });
    }
}

void NotchAttentionMonitor::handleGlobal(quint64 generation, bool buttonDown)
{
    if (!m_isWatching || generation != m_generation)
        return;
    if (buttonDown) {
        // The stream also carries clicks on this application's own windows, which arrive as local events.
        const QPointF pointer = m_sources.mouseLocation ? m_sources.mouseLocation() : QPointF();
        // Any rendered window of this application under the pointer, not only the panel's, means
        // the filter already sees the click.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (isRendered(window) && visibleFrame(window).contains(pointer))
                return;
        }
        // An outside click: no window, not a panel event, no deferred look.
        handle(Input::mouseDown, false, nullptr, false, generation);
        return;
    }
    // Motion can come a thousand times a second: one look per turn of the event loop.
    if (m_globalRefreshPending)
        return;
    // Coalesces the stream: one refresh is posted until it runs. The flag is cleared even if the
    // generation changed, so later motion can post again.
    m_globalRefreshPending = true;
    const std::weak_ptr<NotchAttentionMonitor*> weak = m_self;
    m_sources.scheduler.post([weak, generation] {
        const auto self = weak.lock();
        if (!self)
            return;
        (*self)->m_globalRefreshPending = false;
        if ((*self)->m_isWatching && (*self)->m_generation == generation)
            (*self)->refresh();
    });
}

}  // namespace corvalume
