/*
 * Helpers for the acceptance tests. They start peer applications and wait until each window is
 * active and mapped. They drive pointer drags through xdotool and count phases in the card's
 * geometry trace. They read an application's named, on-screen elements over AT-SPI, keeping only
 * the windows whose bus owner has the given process id, and poll those reads until matches appear
 * or stop moving. The gtest fixture gives each test its own config folder and trace path; tests
 * write preferences and set `appEnvironment` before calling `startApp`, since both are read at
 * launch.
 */
#include "AcceptanceSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTest>

#include <xcb/xfixes.h>

#include <algorithm>
#include <utility>

using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace corvalume::acceptance {

namespace {

// The accessibility bus, for the question the session does not ask: which process an application is.
QDBusConnection accessibilityBus()
{
    // Runs once per process: the static initializer asks the session bus for the accessibility bus
    // address and connects under a fixed connection name, so every later call reuses that named
    // connection.
    static const QString name = [] {
        const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s));
        const QString bus = address.arguments().isEmpty() ? QString() : address.arguments().constFirst().toString();
        QDBusConnection::connectToBus(bus, u"acceptance-accessibility"_s);
        return u"acceptance-accessibility"_s;
    }();
    return QDBusConnection(name);
}

}  // namespace

std::optional<Peer> startPeer(const QString& program, const QStringList& arguments)
{
    Peer peer{std::make_unique<PeerProcess>(program, arguments, QStringList{u"GTK_THEME=Adwaita"_s})};
    const std::optional<quint32> window = peer.process->waitForWindow();
    if (!window || !activateWindow(*window))
        return std::nullopt;
    peer.window = *window;
    // The window manager lists the window, and may make it the active one, before it has mapped its frame.
    std::vector<TopWindow> shown;
    // The lambda assigns `shown` as a side effect, so the frame taken below comes from the poll
    // that found the window viewable.
    if (!waitFor([&] { return !(shown = viewableWindows(peer.process->pid(), std::nullopt, 2)).empty(); },
                 bound::windowShows))
        return std::nullopt;
    peer.frame = shown.front().frame;
    return peer;
}

std::optional<Peer> startWidgetFactory()
{
    return startPeer(u"gtk3-widget-factory"_s, {});
}

std::optional<Peer> startFixture(const QString& title)
{
    return startPeer(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, title});
}

bool dragFile(const Peer& source, QPoint to, int steps)
{
    // The watcher is created before the button goes down so the selection-owner change that marks
    // the start of the drag cannot be missed.
    desktop::SelectionNotices drags("XdndSelection");
    const QPoint from = source.frame.center();
    if (!drags.isValid()
        || !xdotool({u"mousemove"_s, QString::number(from.x()), QString::number(from.y()), u"mousedown"_s, u"1"_s})
        || !drags.waitFor(XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER))
        return false;
    for (int step = 1; step <= steps; ++step) {
        // Linear steps from `from` to `to`: with from (100,100), to (300,200) and steps 4, step 1
        // is (150,125) and step 4 is exactly `to`. With steps of zero or less the loop does not
        // run and the pointer stays on the file.
        const QPoint at = from + (to - from) * step / steps;
        if (!xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())}))
            return false;
    }
    return true;
}

bool moveDragOn(QPoint to)
{
    // Four pixels on each axis is past the two-pixel distance inside which a Qt source reports no
    // new position.
    const QPoint at = to + QPoint(4, 4);
    return xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())});
}

int countPhase(const QString& trace, const QString& phase)
{
    const std::vector<CardTraceLine> lines = readCardTrace(trace);
    // The whole trace is read again on each call, so repeated polling sees lines appended since
    // the last call.
    return int(std::ranges::count_if(lines, [&](const CardTraceLine& line) { return line.phase == phase; }));
}

// `m_client` is declared before `m_session`, so it is constructed first and can open the session,
// with a two-second limit. When opening fails, `elements()` returns nothing.
ApplicationAccessibility::ApplicationAccessibility(qint64 pid) : m_pid(pid), m_session(m_client.open(2s)) {}

std::vector<Element> ApplicationAccessibility::elements()
{
    std::vector<Element> found;
    if (!m_session)
        return found;
    // Depth-first walk. An element without a frame, or with an empty one, is dropped together with
    // its whole subtree. Only elements with a non-empty title are recorded, and at most 200
    // children are read per element.
    std::function<void(const AccessibleRef&, int)> visit = [&](const AccessibleRef& element, int depth) {
        const std::optional<QRectF> frame = m_session->frame(element);
        if (!frame || frame->isEmpty())
            return;
        if (const std::optional<QString> name = m_session->title(element); name && !name->isEmpty())
            found.push_back({element, *name, *frame});
        if (depth == 0)
            return;
        if (const auto children = m_session->children(element, 200))
            for (const AccessibleRef& child : *children)
                visit(child, depth - 1);
    };
    // Depth 14 from each window reaches 15 levels, the window included.
    for (const AccessibleRef& window : windows())
        visit(window, 14);
    return found;
}

std::optional<QString> ApplicationAccessibility::textOf(const QString& name)
{
    for (const Element& element : elements()) {
        if (element.name == name) {
            // Only the first element with that name is read; if its texts cannot be read, the
            // result is empty even when a later element has the same name.
            const std::optional<AccessibleTexts> texts = m_session->texts(element.ref, 1 << 20);
            return texts ? std::optional(texts->value) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::vector<AccessibleRef> ApplicationAccessibility::windows()
{
    // The registry root's children are the registered applications, read up to 500.
    const AccessibleRef registry{u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s};
    std::vector<AccessibleRef> found;
    const auto applications = m_session->children(registry, 500);
    if (!applications)
        return found;
    QDBusConnection bus = accessibilityBus();
    for (const AccessibleRef& application : *applications) {
        // Asks the accessibility bus daemon which process owns each application's bus name,
        // blocking for at most 2000 ms; a failed call yields no arguments and that application is
        // skipped.
        const QDBusMessage owner = bus.call(
            QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                           u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s)
                << application.service,
            QDBus::Block, 2000);
        if (owner.arguments().isEmpty() || owner.arguments().constFirst().toLongLong() != m_pid)
            continue;
        // At most 50 children of a matching application are taken as its windows.
        if (const auto windows = m_session->children(application, 50))
            found.insert(found.end(), windows->begin(), windows->end());
    }
    return found;
}

std::vector<AccessibleItem> itemsOf(const std::vector<Element>& elements)
{
    std::vector<AccessibleItem> items;
    for (const Element& element : elements)
        items.push_back({element.name, element.frame});
    return items;
}

std::vector<AccessibleItem> waitForMatching(qint64 pid, const QRegularExpression& pattern, qsizetype count)
{
    std::vector<AccessibleItem> matching;
    (void)waitFor([&] {
        matching.clear();
        // A session remembers what it has read: every look is a new one.
        for (const AccessibleItem& item : itemsOf(ApplicationAccessibility(pid).elements()))
            if (pattern.match(item.name).hasMatch())
                matching.push_back(item);
        return qsizetype(matching.size()) >= count;
    }, bound::accessibleAnswers);
    return matching;
}

std::vector<AccessibleItem> waitForMatchingAtRest(qint64 pid, const QRegularExpression& pattern, qsizetype count)
{
    std::vector<AccessibleItem> matching, before;
    (void)waitFor([&] {
        // `before` holds the previous poll's matches. The first poll therefore always fails when
        // something matches, so success needs two consecutive reads with the same names and frames
        // in the same order.
        before = std::exchange(matching, {});
        for (const AccessibleItem& item : itemsOf(ApplicationAccessibility(pid).elements()))
            if (pattern.match(item.name).hasMatch())
                matching.push_back(item);
        const auto same = [](const AccessibleItem& a, const AccessibleItem& b) {
            return a.name == b.name && a.frame == b.frame;
        };
        return qsizetype(matching.size()) >= count && std::ranges::equal(matching, before, same);
    }, bound::accessibleAnswers);
    return matching;
}

std::optional<AccessibleItem> waitForNamed(qint64 pid, const QString& name)
{
    // The escaped name between anchors matches only that exact name, with one match requested.
    const std::vector<AccessibleItem> found =
        waitForMatching(pid, QRegularExpression(u"^"_s + QRegularExpression::escape(name) + u"$"_s));
    return found.empty() ? std::nullopt : std::optional(found.front());
}

bool clickNamed(qint64 pid, const QString& name)
{
    const std::vector<AccessibleItem> found =
        waitForMatchingAtRest(pid, QRegularExpression(u"^"_s + QRegularExpression::escape(name) + u"$"_s));
    return !found.empty() && click(found.front().frame.center().toPoint());
}

void AcceptanceFixture::SetUp()
{
    // A failed ASSERT in SetUp ends the test before its body runs.
    ASSERT_TRUE(config.isValid());
    ASSERT_TRUE(waitForHotKeyFree()) << "another client holds Ctrl+Shift+2";
    // The trace lives in the temporary config folder and reaches the application through its
    // environment in `startApp`.
    trace = config.filePath(u"card.log"_s);
}

QString AcceptanceFixture::preferencesPath() const
{
    return config.filePath(u"corvalume/preferences.json"_s);
}

void AcceptanceFixture::writePreferences(const QByteArray& json)
{
    // WriteOnly truncates the file, so earlier preferences are replaced rather than merged.
    QDir().mkpath(config.filePath(u"corvalume"_s));
    QFile file(preferencesPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

std::unique_ptr<PeerProcess> AcceptanceFixture::startApp(const CaptureShortcut& key)
{
    // `appEnvironment` is appended after the fixture's own entries. Forcing accessibility on is
    // what lets the AT-SPI reads above see the application's elements.
    auto app = std::make_unique<PeerProcess>(
        QString::fromUtf8(CORVALUME_APP), QStringList{},
        QStringList{u"XDG_CONFIG_HOME="_s + config.path(), u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"_s,
                    u"CORVALUME_CARD_GEOMETRY_LOG="_s + trace}
            + appEnvironment);
    const bool launched = launchedHolding(app->pid(), key);
    EXPECT_TRUE(launched) << "the application did not start: no hot key or no panel";
    // On failure the process object is dropped here and the caller gets null.
    return launched ? std::move(app) : nullptr;
}

void AcceptanceFixture::saveStep(int step, const QString& name)
{
    const QDir folder(QString::fromUtf8(CORVALUME_BINARY_DIR) + u"/acceptance"_s);
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    // Step 4 with name "detail-text" gives "04-detail-text.png".
    saveScreen(folder.filePath(u"%1-%2.png"_s.arg(step, 2, 10, QChar(u'0')).arg(name)));
}

std::vector<AccessibleItem> AcceptanceFixture::expandPanel(qint64 pid)
{
    const std::optional<TopWindow> panel = panelOf(pid);
    // Clicks four pixels from the root's top, at the panel's horizontal centre.
    if (!panel || !click({panel->frame.center().x(), 4}))
        return {};
    return waitForAccessibleNames(pid, {u"Corvalume settings"_s}, {});
}

void AcceptanceFixture::captureOntoShelf(const Peer& peer, qint64 appPid, int shelfCount)
{
    ASSERT_TRUE(activateWindow(peer.window));
    // Counting before the key press means only an "arrived" line written afterwards satisfies the
    // wait.
    const int landed = countPhase(trace, u"arrived"_s);
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));
    ASSERT_TRUE(waitFor([&] { return countPhase(trace, u"arrived"_s) > landed; }, bound::reaction))
        << "the card did not land";
    ASSERT_TRUE(waitForNamed(appPid, u"Shot shelf, %1 saved shots"_s.arg(shelfCount)))
        << "the shelf does not hold " << shelfCount << " shots";
}

}  // namespace corvalume::acceptance
