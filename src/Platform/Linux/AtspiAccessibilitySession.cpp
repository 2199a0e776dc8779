#include "Platform/Linux/AtspiAccessibilitySession.h"

#include "Platform/Linux/AtspiDirectConnections.h"
#include "Platform/Linux/AtspiEmbeddedText.h"

#include "Support/Logging.h"
#include "Support/ScreenSpace.h"
#include "Support/UnicodeText.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLocale>

#include <algorithm>
#include <deque>

namespace corvalume {

using namespace Qt::StringLiterals;
using atspi::StateSet;

namespace {

const QString accessibleInterface = u"org.a11y.atspi.Accessible"_s;
const QString componentInterface = u"org.a11y.atspi.Component"_s;
const QString textInterface = u"org.a11y.atspi.Text"_s;
const QString valueInterface = u"org.a11y.atspi.Value"_s;
const QString hyperlinkInterface = u"org.a11y.atspi.Hyperlink"_s;
const QString hypertextInterface = u"org.a11y.atspi.Hypertext"_s;
const QString applicationInterface = u"org.a11y.atspi.Application"_s;
const QString applicationRootPath = u"/org/a11y/atspi/accessible/root"_s;
const QString documentInterface = u"org.a11y.atspi.Document"_s;
const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString collectionInterface = u"org.a11y.atspi.Collection"_s;
const QString selectionInterface = u"org.a11y.atspi.Selection"_s;
const AccessibleRef registryRoot{u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s};
const QString nullPath = u"/org/a11y/atspi/null"_s;

// How many elements are read ahead of the walk at most.
constexpr size_t maximumAhead = 48;
// A child list up to this long comes in one request, along with the element's texts. A longer one may
// take a toolkit longer than the per-call time-out to answer (a browser, 300 ms for 1,800 children): it
// comes a child at a time, with this many requests on their way at once.
constexpr int childListInOneRequest = 512;
constexpr int childRequestsOnTheirWay = 16;
// An application that leaves this many requests unanswered when asked a second time is taken for hung.
constexpr int secondAskingsBeforeHung = 3;
// A long text comes in at most this many pieces.
constexpr int maximumTextPieces = 4;
// A search for the focused element by walking a window stops here, however much of it is left.
constexpr auto focusSearchBudget = std::chrono::milliseconds(400);
constexpr size_t focusSearchMaximumElements = 400;
// The text of at most this many embedded objects of one element is looked up.
constexpr size_t maximumEmbeddedTexts = 64;
// A search for an element's window climbs at most this many ancestors.
constexpr int maximumAncestors = 64;

bool isWindowRole(quint32 role)
{
    using namespace atspi;
    return role == RoleFrame || role == RoleWindow || role == RoleDialog || role == RoleAlert
        || role == RoleFileChooser;
}

bool isChoiceRole(quint32 role)
{
    return role == atspi::RoleComboBox || role == atspi::RoleListBox;
}

// Whether an embedded object is part of its container's line of text, as a link in a paragraph is,
// by the CSS display a browser gives it; other toolkits embed only such objects.
bool flowsInLine(const QMap<QString, QString>& attributes)
{
    const QString display = attributes.value(u"display"_s);
    return display.isEmpty() || display == u"inline"_s;
}

bool isReply(const QDBusMessage& message)
{
    return message.type() == QDBusMessage::ReplyMessage;
}

AccessibleFailure failureOf(const QDBusMessage& message)
{
    if (isReply(message))
        return AccessibleFailure::noValue;  // answered, but without the value asked for
    switch (QDBusError(message).type()) {
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownProperty:
    case QDBusError::InvalidArgs:
        return AccessibleFailure::unsupported;
    default:
        return AccessibleFailure::failed;
    }
}

// The first value of a reply, unwrapped when it is a property's variant.
std::optional<QVariant> replyValue(const QDBusMessage& message)
{
    if (!isReply(message) || message.arguments().isEmpty())
        return std::nullopt;
    QVariant value = message.arguments().constFirst();
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QString replyString(const QDBusMessage& message)
{
    const std::optional<QVariant> value = replyValue(message);
    return value && value->userType() == QMetaType::QString ? value->toString() : QString();
}

std::optional<int> replyInt(const QDBusMessage& message)
{
    const std::optional<QVariant> value = replyValue(message);
    bool ok = false;
    const int n = value ? value->toInt(&ok) : 0;
    return ok ? std::optional(n) : std::nullopt;
}

std::optional<QDBusArgument> replyStructure(const QDBusMessage& message, QStringView signature)
{
    const std::optional<QVariant> value = replyValue(message);
    if (!value || value->userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    auto argument = value->value<QDBusArgument>();
    if (argument.currentSignature() != signature)
        return std::nullopt;
    return argument;
}

AccessibleRef readRef(const QDBusArgument& argument)
{
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    return AccessibleRef{service, path.path()};
}

bool isElement(const AccessibleRef& ref)
{
    return !ref.isNull() && ref.path != nullPath;
}

std::optional<AccessibleRef> replyRef(const QDBusMessage& message)
{
    const std::optional<QDBusArgument> argument = replyStructure(message, u"(so)");
    return argument ? std::optional(readRef(*argument)) : std::nullopt;
}

std::optional<std::vector<AccessibleRef>> replyRefs(const QDBusMessage& message)
{
    const std::optional<QDBusArgument> argument = replyStructure(message, u"a(so)");
    if (!argument)
        return std::nullopt;
    std::vector<AccessibleRef> refs;
    argument->beginArray();
    while (!argument->atEnd()) {
        const AccessibleRef ref = readRef(*argument);
        if (isElement(ref))
            refs.push_back(ref);
    }
    argument->endArray();
    return refs;
}

std::optional<quint32> replyRole(const QDBusMessage& message)
{
    const std::optional<QVariant> value = replyValue(message);
    bool ok = false;
    const uint role = value ? value->toUInt(&ok) : 0;
    return ok ? std::optional<quint32>(role) : std::nullopt;
}

std::optional<StateSet> replyStates(const QDBusMessage& message)
{
    const std::optional<QVariant> value = replyValue(message);
    if (!value)
        return std::nullopt;
    const auto words = qdbus_cast<QList<uint>>(*value);
    if (words.size() < 2)
        return std::nullopt;
    return StateSet(words[0], words[1]);
}

// An answer to GetExtents in screen coordinates, as the toolkit gives them.
std::optional<QRect> extentsOf(const QDBusMessage& message)
{
    const std::optional<QDBusArgument> extents = replyStructure(message, u"(iiii)");
    if (!extents)
        return std::nullopt;
    qint32 x = 0, y = 0, width = 0, height = 0;
    extents->beginStructure();
    *extents >> x >> y >> width >> height;
    extents->endStructure();
    return QRect(x, y, width, height);
}

// The frame in an answer to GetExtents, in the window list's space.
std::optional<QRectF> frameOf(const QDBusMessage& message)
{
    const std::optional<QRect> extents = extentsOf(message);
    if (!extents)
        return std::nullopt;
    // Screen coordinates are root pixels for most toolkits. Qt 6 reports its own device-independent
    // pixels instead, which differ from root pixels only on a scaled screen.
    return ScreenSpace::latest().windowListFromRoot(QRectF(*extents));
}

// A Collection match rule for the elements that have every one of `states`, with no condition on
// attributes, roles or interfaces.
QDBusArgument matchRule(std::initializer_list<atspi::State> states)
{
    QList<int> stateWords(2);
    for (const atspi::State state : states)
        stateWords[state / 32] |= int(1u << (state % 32));
    constexpr int matchAll = 1;
    QDBusArgument rule;
    rule.beginStructure();
    rule << stateWords << matchAll << QMap<QString, QString>() << matchAll << QList<int>() << matchAll
         << QStringList() << matchAll << false;
    rule.endStructure();
    return rule;
}

// A number as the accessibility interface of other systems prints it: "1", "0.5".
QString numberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

qsizetype charactersWithoutNul(QString text)
{
    return text::characterCount(text.remove(QChar(u'\0')));
}

}  // namespace

bool AtspiAccessibilitySession::SecondAsking::hung() const
{
    return unansweredTwice >= secondAskingsBeforeHung;
}

AtspiAccessibilitySession::Pending::Pending(const QDBusConnection& connection, const QDBusMessage& request,
                                            int timeoutMs, SecondAsking& asking, bool& unanswered)
    : m_call(connection.asyncCall(request, timeoutMs)),
      m_connection(connection),
      m_request(request),
      m_timeoutMs(timeoutMs),
      m_asking(&asking),
      m_unanswered(&unanswered)
{
}

QDBusMessage AtspiAccessibilitySession::Pending::wait() const
{
    if (!m_call)
        return QDBusMessage::createError(QDBusError::InternalError, u"not requested"_s);
    const auto unansweredInTime = [this] {
        m_call->waitForFinished();
        const QDBusError::ErrorType error = QDBusError(m_call->reply()).type();
        return error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut;
    };
    bool unanswered = unansweredInTime();
    if (unanswered && m_asking && !m_asking->hung() && !m_askedAgain) {
        m_askedAgain = true;
        m_call = m_connection->asyncCall(m_request, m_timeoutMs);
        unanswered = unansweredInTime();
        m_asking->unansweredTwice += unanswered ? 1 : 0;
    }
    if (unanswered && m_unanswered)
        *m_unanswered = true;
    return m_call->reply();
}

AtspiAccessibilitySession::AtspiAccessibilitySession(QDBusConnection bus, AtspiDirectConnections& direct,
                                                     Duration perCallTimeout)
    : m_bus(std::move(bus)),
      m_direct(direct),
      m_timeoutMs(std::max(1, int(std::chrono::duration_cast<std::chrono::milliseconds>(perCallTimeout).count())))
{
}

AtspiAccessibilitySession::~AtspiAccessibilitySession()
{
    m_elements.clear();
    m_roleNames.clear();
    m_connections.clear();
    QDBusConnection::disconnectFromBus(m_bus.name());
}

const QDBusConnection& AtspiAccessibilitySession::connectionTo(const QString& service)
{
    auto it = m_connections.constFind(service);
    if (it == m_connections.cend())
        it = m_connections.insert(service, m_direct.connectionTo(service, m_bus, m_timeoutMs));
    return *it;
}

AtspiAccessibilitySession::Pending AtspiAccessibilitySession::send(const AccessibleRef& target,
                                                                  const QString& interface, const QString& method,
                                                                  const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(target.service, target.path, interface, method);
    message.setArguments(arguments);
    return Pending(connectionTo(target.service), message, m_timeoutMs, m_secondAsking, m_unsettled);
}

AtspiAccessibilitySession::Pending AtspiAccessibilitySession::getProperty(const AccessibleRef& target,
                                                                         const QString& interface, const QString& name)
{
    // One property at a time: Qt 6.4 applications crash on GetAll.
    return send(target, propertiesInterface, u"Get"_s, {interface, name});
}

std::optional<AccessibleRef> AtspiAccessibilitySession::focusedWindow(qint32 pid,
                                                                     const std::optional<WindowListEntry>& activeWindow)
{
    const std::optional<std::vector<AccessibleRef>> applications =
        replyRefs(send(registryRoot, accessibleInterface, u"GetChildren"_s).wait());
    if (!applications)
        return std::nullopt;

    std::vector<Pending> owners;
    for (const AccessibleRef& application : *applications) {
        const QDBusMessage message =
            QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                           u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s)
            << application.service;
        owners.emplace_back(m_bus.asyncCall(message, m_timeoutMs));
    }
    std::vector<Pending> windowLists;
    for (size_t i = 0; i < applications->size(); ++i) {
        const std::optional<QVariant> owner = replyValue(owners[i].wait());
        if (owner && owner->toUInt() == static_cast<uint>(pid))
            windowLists.emplace_back(send((*applications)[i], accessibleInterface, u"GetChildren"_s));
    }
    m_foundApplication = !windowLists.empty();
    std::vector<AccessibleRef> windows;
    for (const Pending& list : windowLists) {
        if (const auto refs = replyRefs(list.wait()))
            windows.insert(windows.end(), refs->begin(), refs->end());
    }
    std::vector<Pending> states;
    for (const AccessibleRef& window : windows)
        states.emplace_back(send(window, accessibleInterface, u"GetState"_s));

    // The application's active window; when none is active (the user has since clicked elsewhere),
    // its only window on screen.
    std::vector<AccessibleRef> active, showing;
    for (size_t i = 0; i < windows.size(); ++i) {
        const std::optional<StateSet> set = replyStates(states[i].wait());
        if (set && set->has(atspi::StateActive))
            active.push_back(windows[i]);
        if (set && set->has(atspi::StateShowing))
            showing.push_back(windows[i]);
    }
    qCDebug(lcAccessibility) << "process" << pid << "has" << windows.size() << "windows," << active.size()
                             << "active," << showing.size() << "showing";
    // Of several windows on screen, the window manager's active one is the one the user works in, when it
    // can be told apart from the others. Between two focus changes (a keyboard grab takes the focus from
    // the window and gives it back) the application may call none of them active, or still another one.
    if (activeWindow && showing.size() > 1) {
        if (const std::optional<AccessibleRef> chosen = windowFor(showing, *activeWindow))
            return chosen;
    }
    if (active.size() == 1)
        return active.front();
    if (active.empty() && showing.size() == 1)
        return showing.front();
    if (activeWindow && active.size() > 1) {
        if (const std::optional<AccessibleRef> chosen = windowFor(active, *activeWindow))
            return chosen;
    }
    // Asked again, the application will name its active window.
    if (active.empty() && showing.size() > 1)
        m_unsettled = true;
    return std::nullopt;
}

std::optional<AccessibleRef> AtspiAccessibilitySession::windowFor(const std::vector<AccessibleRef>& windows,
                                                                  const WindowListEntry& window)
{
    std::vector<Pending> names, extents;
    for (const AccessibleRef& ref : windows) {
        names.push_back(getProperty(ref, accessibleInterface, u"Name"_s));
        extents.push_back(send(ref, componentInterface, u"GetExtents"_s, {uint(0)}));
    }
    std::vector<AccessibleRef> both, titled, placed;
    for (size_t i = 0; i < windows.size(); ++i) {
        const QString name = text::withoutControlCharacters(replyString(names[i].wait()));
        const bool named = sameTitle(name, window.title);
        const std::optional<QRectF> frame = frameOf(extents[i].wait());
        // A window that reports no position (or an empty one) is told by its title alone.
        const bool samePlace = frame && !frame->isEmpty()
            && reportsWindow(*frame, window.bounds, window.decoratedBounds, window.windowBounds);
        if (named && samePlace)
            both.push_back(windows[i]);
        if (named)
            titled.push_back(windows[i]);
        if (samePlace)
            placed.push_back(windows[i]);
    }
    qCDebug(lcAccessibility) << "the window manager's active window is like" << both.size() << "of" << windows.size()
                             << "windows by title and place," << titled.size() << "by title," << placed.size()
                             << "by place";
    for (const std::vector<AccessibleRef>* fits : {&both, &titled, &placed}) {
        if (fits->size() == 1)
            return fits->front();
    }
    return std::nullopt;
}

std::optional<AccessibleRef> AtspiAccessibilitySession::focusedElement(const AccessibleRef& window)
{
    // AT-SPI has no focused-element attribute: the focused element is the one with the FOCUSED state,
    // found with one Collection query where the toolkit offers it (GTK does). A toolkit may leave the
    // state on a container that cannot take the focus itself (LibreOffice's document window keeps it
    // while its paragraph has the caret): an element that can take the focus comes first.
    const auto focusedMatches = [&](std::initializer_list<atspi::State> states) {
        return send(window, collectionInterface, u"GetMatches"_s,
                            {QVariant::fromValue(matchRule(states)), quint32(1) /* canonical order */, qint32(1),
                             true});
    };
    const Pending focusable = focusedMatches({atspi::StateFocused, atspi::StateFocusable});
    const Pending focused = focusedMatches({atspi::StateFocused});
    const QDBusMessage matches = focused.wait();
    if (const std::optional<std::vector<AccessibleRef>> found = replyRefs(matches)) {
        const std::optional<std::vector<AccessibleRef>> taking = replyRefs(focusable.wait());
        qCDebug(lcAccessibility) << "focus search by Collection found" << found->size() << "focused,"
                                 << (taking ? taking->size() : 0) << "that can take the focus";
        if (taking && !taking->empty())
            return taking->front();
        return found->empty() ? std::nullopt : std::optional(found->front());
    }
    qCDebug(lcAccessibility) << "focus search walks the window:" << matches.errorName();

    // Otherwise (Qt's bridge, GTK 4) walk the showing part of the window breadth first, one level of the
    // tree per round trip, within the search's budget. GTK 4 says only of its windows that they show: below
    // a window none of whose children says so, what the toolkit calls visible is walked.
    const auto deadline = MonotonicClock::now() + focusSearchBudget;
    std::vector<AccessibleRef> level{window};
    std::optional<AccessibleRef> container;  // focused, but cannot take the focus
    size_t visited = 0;
    std::optional<bool> saysShowing;  // whether the toolkit says which elements show, from the window's children
    while (!level.empty() && visited < focusSearchMaximumElements && MonotonicClock::now() < deadline) {
        level.resize(std::min(level.size(), focusSearchMaximumElements - visited));
        visited += level.size();
        std::vector<Pending> states;
        for (const AccessibleRef& element : level)
            states.emplace_back(send(element, accessibleInterface, u"GetState"_s));
        std::vector<std::optional<StateSet>> sets;
        for (Pending& state : states) {
            sets.push_back(replyStates(state.wait()));
            if (!sets.back())
                return container;  // an application that stops answering answers nothing more
        }
        if (!saysShowing && level.front() != window) {
            saysShowing = std::any_of(sets.begin(), sets.end(),
                                      [](const std::optional<StateSet>& set) { return set->has(atspi::StateShowing); });
        }
        std::vector<Pending> childLists;
        for (size_t i = 0; i < level.size(); ++i) {
            const std::optional<StateSet>& set = sets[i];
            if (set->has(atspi::StateFocused) && set->has(atspi::StateFocusable))
                return level[i];
            if (set->has(atspi::StateFocused) && !container)
                container = level[i];
            const bool showing = level[i] == window
                || set->has(saysShowing.value_or(true) ? atspi::StateShowing : atspi::StateVisible);
            if (showing && !set->has(atspi::StateManagesDescendants))
                childLists.emplace_back(send(level[i], accessibleInterface, u"GetChildren"_s));
        }
        std::vector<AccessibleRef> next;
        for (const Pending& list : childLists) {
            if (const std::optional<std::vector<AccessibleRef>> children = replyRefs(list.wait()))
                next.insert(next.end(), children->begin(), children->end());
        }
        level = std::move(next);
    }
    return container;
}

std::optional<AccessibleRef> AtspiAccessibilitySession::window(const AccessibleRef& element)
{
    // The nearest window ancestor, or else the application's top-level element that holds the element.
    // Each step asks for an ancestor's role and its parent in one round trip.
    const auto parentOf = [this](const AccessibleRef& ref) {
        return getProperty(ref, accessibleInterface, u"Parent"_s);
    };
    AccessibleRef current = element;
    std::optional<AccessibleRef> above = replyRef(parentOf(element).wait());
    for (int step = 0; step < maximumAncestors && above && isElement(*above); ++step) {
        const Pending role(send(*above, accessibleInterface, u"GetRole"_s));
        const Pending parent = parentOf(*above);
        const std::optional<quint32> number = replyRole(role.wait());
        if (!number)
            return std::nullopt;
        if (*number == atspi::RoleApplication)
            return current == element ? std::nullopt : std::optional(current);
        if (isWindowRole(*number))
            return above;
        current = *above;
        above = replyRef(parent.wait());
    }
    return std::nullopt;
}

std::optional<AccessibleRef> AtspiAccessibilitySession::parent(const AccessibleRef& element)
{
    const std::optional<AccessibleRef> above =
        replyRef(getProperty(element, accessibleInterface, u"Parent"_s).wait());
    return above && isElement(*above) ? above : std::nullopt;
}

void AtspiAccessibilitySession::requestKind(const AccessibleRef& ref, Element& e)
{
    e.role = send(ref, accessibleInterface, u"GetRole"_s);
    e.states = send(ref, accessibleInterface, u"GetState"_s);
    e.interfaces = send(ref, accessibleInterface, u"GetInterfaces"_s);
    e.childCount = getProperty(ref, accessibleInterface, u"ChildCount"_s);
}

void AtspiAccessibilitySession::settleKind(Element& e)
{
    if (e.kindSettled)
        return;
    e.kindSettled = true;
    const std::optional<QVariant> role = replyValue(e.role.wait());
    e.answered = role.has_value();
    if (!e.answered)
        return;
    e.roleNumber = role->toUInt();
    e.stateSet = replyStates(e.states.wait()).value_or(StateSet());
    if (const std::optional<QVariant> interfaces = replyValue(e.interfaces.wait()))
        e.interfaceNames = qdbus_cast<QStringList>(*interfaces);
    const QDBusMessage count = e.childCount.wait();
    if (const std::optional<int> n = replyInt(count))
        e.childTotal = *n;
    else
        e.childTotal = unexpected(failureOf(count));
}

bool AtspiAccessibilitySession::isProtected(const Element& e) const
{
    return isProtectedField(atspi::accessibleKind(e.roleNumber, e.stateSet));
}

atspi::Visibility AtspiAccessibilitySession::visibility(const Element& e) const
{
    return atspi::visibility(e.roleNumber, e.stateSet);
}

void AtspiAccessibilitySession::requestTexts(const AccessibleRef& ref, Element& e)
{
    e.textsRequested = true;
    e.name = getProperty(ref, accessibleInterface, u"Name"_s);
    e.description = getProperty(ref, accessibleInterface, u"Description"_s);
    e.attributes = send(ref, accessibleInterface, u"GetAttributes"_s);
    if (!m_toolkits.contains(ref.service)) {
        const AccessibleRef application{ref.service, applicationRootPath};
        m_toolkits.insert(ref.service, {getProperty(application, applicationInterface, u"ToolkitName"_s),
                                        getProperty(application, applicationInterface, u"Version"_s)});
    }
    // An application names each role the same way for all its elements: ask once per role.
    const QPair<QString, quint32> roleKey(ref.service, e.roleNumber);
    if (!m_roleNames.contains(roleKey))
        m_roleNames.insert(roleKey, send(ref, accessibleInterface, u"GetLocalizedRoleName"_s));
    if (e.interfaceNames.contains(textInterface))
        e.characterCount = getProperty(ref, textInterface, u"CharacterCount"_s);
    else if (e.interfaceNames.contains(valueInterface))
        e.currentValue = getProperty(ref, valueInterface, u"CurrentValue"_s);
    // A choice is the item chosen in the element's own selection (a list box, a GTK combo box), or in that
    // of the menu it drops down (a browser's combo box, whose menu is hidden while closed).
    if (isChoiceRole(e.roleNumber) && e.interfaceNames.contains(selectionInterface))
        e.chosenItem = send(ref, selectionInterface, u"GetSelectedChild"_s, {qint32(0)});
    else if (isChoiceRole(e.roleNumber) && e.childTotal && *e.childTotal > 0)
        e.chooser = send(ref, accessibleInterface, u"GetChildAtIndex"_s, {qint32(0)});
    if (e.interfaceNames.contains(hyperlinkInterface))
        e.uri = send(ref, hyperlinkInterface, u"GetURI"_s, {qint32(0)});
    else if (e.interfaceNames.contains(documentInterface))
        e.documentUrl = send(ref, documentInterface, u"GetAttributeValue"_s, {u"DocURL"_s});
    const bool childrenShown = visibility(e) == atspi::Visibility::shown;
    if (childrenShown && e.childTotal && *e.childTotal > 0 && *e.childTotal <= childListInOneRequest)
        e.childList = send(ref, accessibleInterface, u"GetChildren"_s);
}

void AtspiAccessibilitySession::requestText(const AccessibleRef& ref, Element& e, qsizetype characterLimit)
{
    e.textLimit = characterLimit;
    const int count = replyInt(e.characterCount.wait()).value_or(0);
    // Never past the end: some toolkits answer an out-of-range request with nothing at all. One
    // character more than the limit tells the reader that the text is longer.
    const int end = static_cast<int>(std::min<qint64>(count, characterLimit + 1));
    e.text = end > 0 ? send(ref, textInterface, u"GetText"_s, {qint32(0), qint32(end)}) : Pending();
}

QString AtspiAccessibilitySession::readText(const AccessibleRef& ref, Element& e, qsizetype characterLimit)
{
    if (e.textLimit < characterLimit)
        requestText(ref, e, characterLimit);
    if (!e.text.isSent())
        return QString();
    const int count = replyInt(e.characterCount.wait()).value_or(0);
    QString text = replyString(e.text.wait());
    // Text with combining marks or NUL characters holds fewer characters than code points: read on
    // until it is certainly longer than the limit, or ends.
    int fetched = static_cast<int>(std::min<qint64>(count, e.textLimit + 1));
    for (int piece = 1; piece < maximumTextPieces && fetched < count && charactersWithoutNul(text) <= characterLimit;
         ++piece) {
        const int end = static_cast<int>(std::min<qint64>(count, qint64(fetched) + characterLimit + 1));
        const QDBusMessage more =
            send(ref, textInterface, u"GetText"_s, {qint32(fetched), qint32(end)}).wait();
        if (!isReply(more))
            break;
        text += replyString(more);
        fetched = end;
    }
    return text;
}

std::vector<QString> AtspiAccessibilitySession::embeddedTexts(const AccessibleRef& ref, const Element& e,
                                                              const QString& text)
{
    if (!e.interfaceNames.contains(hypertextInterface))
        return {};
    std::vector<int> offsets = atspi::embeddedObjectOffsets(text);
    offsets.resize(std::min(offsets.size(), maximumEmbeddedTexts));

    // Each round asks about every object at once: the link at each offset, the link, then its text.
    std::vector<Pending> indices;
    for (const int offset : offsets)
        indices.emplace_back(send(ref, hypertextInterface, u"GetLinkIndex"_s, {qint32(offset)}));
    std::vector<Pending> links(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        const std::optional<int> index = replyInt(indices[i].wait());
        if (index && *index >= 0)
            links[i] = send(ref, hypertextInterface, u"GetLink"_s, {qint32(*index)});
    }
    // A toolkit's link is the embedded element itself, or an object that leads to it (Firefox's).
    std::vector<Pending> names(offsets.size()), anchors(offsets.size());
    std::vector<AccessibleRef> linkRefs(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        const std::optional<AccessibleRef> link = links[i].isSent() ? replyRef(links[i].wait()) : std::nullopt;
        if (!link || !isElement(*link))
            continue;
        linkRefs[i] = *link;
        names[i] = getProperty(*link, accessibleInterface, u"Name"_s);
        anchors[i] = send(*link, hyperlinkInterface, u"GetObject"_s, {qint32(0)});
    }
    std::vector<QString> texts(offsets.size());
    std::vector<Pending> attributes(offsets.size()), anchorNames(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (!names[i].isSent())
            continue;
        texts[i] = replyString(names[i].wait());
        const std::optional<AccessibleRef> anchor = replyRef(anchors[i].wait());
        const AccessibleRef element = anchor && isElement(*anchor) ? *anchor : linkRefs[i];
        attributes[i] = send(element, accessibleInterface, u"GetAttributes"_s);
        if (texts[i].isEmpty() && element != linkRefs[i])
            anchorNames[i] = getProperty(element, accessibleInterface, u"Name"_s);
    }
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (anchorNames[i].isSent())
            texts[i] = replyString(anchorNames[i].wait());
        // A control or a block in the text shows itself, as the element's child: it is not part of the line.
        const auto shown = qdbus_cast<QMap<QString, QString>>(replyValue(attributes[i].wait()).value_or(QVariant()));
        if (!flowsInLine(shown))
            texts[i].clear();
    }
    return texts;
}

QString AtspiAccessibilitySession::valueOfText(const AccessibleRef& ref, const Element& e, const QString& text)
{
    if (!text.contains(atspi::objectReplacementCharacter))
        return text;
    // A container's text (a page's, a list's, a row's) is its children's objects alone: they show it.
    if (atspi::onlyEmbeddedObjects(text))
        return QString();
    return atspi::withEmbeddedTexts(text, embeddedTexts(ref, e, text));
}

QString AtspiAccessibilitySession::shownChoice(Element& e, bool wait)
{
    const auto ready = [wait](const Pending& answer) { return answer.isSent() && (wait || answer.isDone()); };
    if (ready(e.chooser) && !e.chosenItem.isSent()) {
        const std::optional<AccessibleRef> chooser = replyRef(e.chooser.wait());
        if (chooser && isElement(*chooser))
            e.chosenItem = send(*chooser, selectionInterface, u"GetSelectedChild"_s, {qint32(0)});
    }
    if (ready(e.chosenItem) && !e.chosenName.isSent()) {
        const std::optional<AccessibleRef> item = replyRef(e.chosenItem.wait());
        if (item && isElement(*item))
            e.chosenName = getProperty(*item, accessibleInterface, u"Name"_s);
    }
    return ready(e.chosenName) ? text::withoutControlCharacters(replyString(e.chosenName.wait())) : QString();
}

void AtspiAccessibilitySession::place(const Element& parent, const std::vector<AccessibleRef>& children)
{
    for (size_t i = 0; i < children.size(); ++i) {
        Element& child = m_elements[children[i]];
        if (child.placed)
            continue;  // met before, under another parent
        child.placed = true;
        child.inDocument = parent.inDocument || atspi::isDocument(parent.roleNumber);
        child.path = parent.path;
        child.path.push_back(static_cast<int>(i));
        if (!child.role.isSent())
            m_upcoming.emplace(child.path, children[i]);
    }
}

void AtspiAccessibilitySession::advance(const AccessibleRef& ref, Element& e)
{
    if (!e.kindSettled) {
        if (!(e.role.isDone() && e.states.isDone() && e.interfaces.isDone() && e.childCount.isDone()))
            return;
        settleKind(e);
    }
    // Nothing is read ahead of what the walk leaves out: a protected or hidden element. Nor of a document
    // not shown, which the walk leaves out unless it is inside another document.
    if (!e.answered || m_characterLimit < 0 || isProtected(e) || visibility(e) == atspi::Visibility::hidden
        || atspi::isUnshownDocument(e.roleNumber, e.stateSet))
        return;
    if (!e.textsRequested) {
        requestTexts(ref, e);
        // Where an element is tells the walk whether the window shows it, outside documents, when its
        // toolkit does not report it on screen.
        if (!e.inDocument && !e.stateSet.has(atspi::StateShowing))
            e.extents = send(ref, componentInterface, u"GetExtents"_s, {uint(0)});
    }
    if (e.textLimit < 0 && e.characterCount.isDone())
        requestText(ref, e, m_characterLimit);
    shownChoice(e, false);
    if (!e.childrenPlaced && e.childList.isDone()) {
        if (const auto children = replyRefs(e.childList.wait()); children && !children->empty()) {
            e.childrenPlaced = true;
            place(e, *children);
        }
    }
}

void AtspiAccessibilitySession::pump()
{
    for (const AccessibleRef& ref : m_ahead)
        advance(ref, m_elements[ref]);
    while (m_ahead.size() < maximumAhead && !m_upcoming.empty()) {
        const AccessibleRef ref = m_upcoming.begin()->second;
        m_upcoming.erase(m_upcoming.begin());
        Element& e = m_elements[ref];
        if (e.role.isSent())
            continue;
        requestKind(ref, e);
        m_ahead.push_back(ref);
    }
}

std::optional<AccessibleKind> AtspiAccessibilitySession::kind(const AccessibleRef& ref)
{
    Element& e = m_elements[ref];
    e.placed = true;  // the window, when it is the first element asked for
    m_ahead.erase(std::remove(m_ahead.begin(), m_ahead.end(), ref), m_ahead.end());
    if (!e.role.isSent())
        requestKind(ref, e);
    pump();
    settleKind(e);
    pump();  // the answers to earlier requests have arrived as well: follow them up
    if (!e.answered)
        return std::nullopt;
    return atspi::accessibleKind(e.roleNumber, e.stateSet);
}

std::optional<AccessibleTexts> AtspiAccessibilitySession::texts(const AccessibleRef& ref, qsizetype characterLimit)
{
    m_characterLimit = characterLimit;
    Element& e = m_elements[ref];
    if (!e.role.isSent())
        requestKind(ref, e);
    settleKind(e);
    if (!e.answered)
        return std::nullopt;
    if (isProtected(e))
        return AccessibleTexts{};  // never read
    if (!e.textsRequested)
        requestTexts(ref, e);
    pump();

    const QDBusMessage name = e.name.wait();
    pump();
    if (!isReply(name))
        return std::nullopt;
    AccessibleTexts texts;
    // Names are titles: none of them carries a control character into a text of ours.
    texts.title = text::withoutControlCharacters(atspi::withEmbeddedTexts(replyString(name)));
    texts.elementDescription = atspi::withEmbeddedTexts(replyString(e.description.wait()));
    const auto attributes = qdbus_cast<QMap<QString, QString>>(replyValue(e.attributes.wait()).value_or(QVariant()));
    texts.roleDescription = attributes.value(u"roledescription"_s);
    if (texts.roleDescription.isEmpty())
        texts.roleDescription = replyString(m_roleNames.value(qMakePair(ref.service, e.roleNumber)).wait());
    texts.placeholder = attributes.value(u"placeholder-text"_s);
    if (e.characterCount.isSent()) {
        const QString text = readText(ref, e, characterLimit);
        texts.value = valueOfText(ref, e, text);
        texts.ownText = QString(text).remove(atspi::objectReplacementCharacter);
    } else if (e.currentValue.isSent()) {
        if (const std::optional<QVariant> value = replyValue(e.currentValue.wait()))
            texts.value = numberText(value->toDouble());
    } else {
        texts.value = atspi::toggleValue(e.roleNumber, e.stateSet).value_or(QString());
    }
    if (texts.value.isEmpty())
        texts.value = shownChoice(e, true);
    // A name GTK 4 made up of the widget's type is not shown: the element gives no title. A generic element's
    // tells a namespace of the application's own types.
    if (atspi::hasTypeNameShape(texts.title)) {
        QSet<QString>& namespaces = m_typeNamespaces[ref.service];
        if (atspi::isTypeNameStandIn(texts.title, texts.ownText, toolkitOf(ref.service), e.roleNumber, namespaces)) {
            if (e.roleNumber == atspi::RoleFiller)
                namespaces.insert(atspi::typeNamespace(texts.title));
            texts.title.clear();
        }
    }
    texts.url = e.uri.isSent() ? replyString(e.uri.wait()) : replyString(e.documentUrl.wait());
    // The walk asks once: let the answers go.
    for (Pending* answer : {&e.name, &e.description, &e.attributes, &e.characterCount, &e.currentValue, &e.uri,
                            &e.documentUrl, &e.text, &e.chooser, &e.chosenItem, &e.chosenName})
        *answer = Pending();
    return texts;
}

atspi::Toolkit AtspiAccessibilitySession::toolkitOf(const QString& service)
{
    const auto answer = m_toolkits.constFind(service);
    if (answer == m_toolkits.constEnd())
        return {};
    return {replyString(answer->name.wait()), replyString(answer->version.wait())};
}

AccessibleAnswer<bool> AtspiAccessibilitySession::isValueSettable(const AccessibleRef& ref)
{
    Element& e = m_elements[ref];
    if (!e.role.isSent())
        requestKind(ref, e);
    settleKind(e);
    if (!e.answered)
        return unexpected(AccessibleFailure::failed);
    return atspi::isValueSettable(e.roleNumber, e.stateSet, e.interfaceNames.contains(valueInterface));
}

AccessibleAnswer<int> AtspiAccessibilitySession::childCount(const AccessibleRef& ref)
{
    Element& e = m_elements[ref];
    if (!e.role.isSent())
        requestKind(ref, e);
    settleKind(e);
    if (!e.answered)
        return unexpected(AccessibleFailure::failed);
    return e.childTotal;
}

AccessibleAnswer<std::vector<AccessibleRef>> AtspiAccessibilitySession::children(const AccessibleRef& ref, int maximum)
{
    Element& e = m_elements[ref];
    std::optional<std::vector<AccessibleRef>> refs;
    const bool shortListFits = e.childTotal && *e.childTotal <= std::min(maximum, childListInOneRequest);
    if (e.childList.isSent() || shortListFits) {
        if (!e.childList.isSent())
            e.childList = send(ref, accessibleInterface, u"GetChildren"_s);
        const QDBusMessage reply = e.childList.wait();
        e.childList = Pending();
        if (isReply(reply)) {
            refs = replyRefs(reply);
            if (!refs)
                return unexpected(AccessibleFailure::failed);
            if (refs->size() > static_cast<size_t>(maximum))
                refs->resize(maximum);
        } else if (failureOf(reply) != AccessibleFailure::failed) {
            return unexpected(failureOf(reply));
        }
        // A list that did not come in one request in time comes in parts.
    }
    if (!refs) {
        AccessibleAnswer<std::vector<AccessibleRef>> parts =
            childrenInParts(ref, std::min(maximum, e.childTotal.value_or(0)));
        if (!parts)
            return parts;
        refs = std::move(*parts);
    }
    // An empty list may be one the application has yet to fill: a later one is placed.
    if (!e.childrenPlaced && !refs->empty()) {
        e.childrenPlaced = true;
        place(e, *refs);
    }
    pump();
    return *refs;
}

AccessibleAnswer<std::vector<AccessibleRef>> AtspiAccessibilitySession::childrenInParts(const AccessibleRef& ref,
                                                                                      int count)
{
    // Each request waits for the few sent before it, never for the whole list: the answers come in order.
    std::deque<Pending> onTheirWay;
    std::vector<AccessibleRef> refs;
    int sent = 0;
    for (int answered = 0; answered < count; ++answered) {
        for (; sent < count && sent - answered < childRequestsOnTheirWay; ++sent)
            onTheirWay.push_back(send(ref, accessibleInterface, u"GetChildAtIndex"_s, {qint32(sent)}));
        const QDBusMessage reply = onTheirWay.front().wait();
        onTheirWay.pop_front();
        if (!isReply(reply))
            return unexpected(failureOf(reply));
        const std::optional<AccessibleRef> child = replyRef(reply);
        if (!child)
            return unexpected(AccessibleFailure::failed);
        if (isElement(*child))
            refs.push_back(*child);
    }
    return refs;
}

std::optional<QRectF> AtspiAccessibilitySession::frame(const AccessibleRef& ref)
{
    // The walk's elements have theirs on the way with what they are.
    const auto it = m_elements.find(ref);
    if (it != m_elements.end() && it->second.extents.isSent())
        return frameOf(it->second.extents.wait());
    return frameOf(send(ref, componentInterface, u"GetExtents"_s, {uint(0)}).wait());
}

std::optional<AccessibleRef> AtspiAccessibilitySession::elementAtMiddle(const AccessibleRef& window,
                                                                       const AccessibleRef& element)
{
    // The point is asked in the coordinates the toolkit gave the element's extents in.
    const auto it = m_elements.find(element);
    const QDBusMessage answer = it != m_elements.end() && it->second.extents.isSent()
        ? it->second.extents.wait()
        : send(element, componentInterface, u"GetExtents"_s, {uint(0)}).wait();
    const std::optional<QRect> extents = extentsOf(answer);
    if (!extents || extents->width() <= 0 || extents->height() <= 0)
        return std::nullopt;
    const QPoint middle = extents->center();
    const std::optional<AccessibleRef> found = replyRef(
        send(window, componentInterface, u"GetAccessibleAtPoint"_s, {qint32(middle.x()), qint32(middle.y()), uint(0)})
            .wait());
    return found && isElement(*found) ? found : std::nullopt;
}

std::optional<QString> AtspiAccessibilitySession::title(const AccessibleRef& ref)
{
    const QDBusMessage reply = getProperty(ref, accessibleInterface, u"Name"_s).wait();
    if (!isReply(reply))
        return std::nullopt;
    return text::withoutControlCharacters(replyString(reply));
}

std::optional<AccessibleCaret> AtspiAccessibilitySession::caret(const AccessibleRef& ref)
{
    Element& e = m_elements[ref];
    if (!e.role.isSent())
        requestKind(ref, e);
    settleKind(e);
    if (!e.answered || !e.interfaceNames.contains(textInterface))
        return std::nullopt;
    const Pending offset = getProperty(ref, textInterface, u"CaretOffset"_s);
    const Pending count = getProperty(ref, textInterface, u"CharacterCount"_s);
    const std::optional<int> offsetValue = replyInt(offset.wait());
    const std::optional<int> countValue = replyInt(count.wait());
    if (!offsetValue || !countValue)
        return std::nullopt;
    return AccessibleCaret{.offset = std::max(-1, *offsetValue), .characterCount = std::max(0, *countValue)};
}

bool AtspiAccessibilitySession::setCaretOffset(const AccessibleRef& ref, int offset)
{
    const std::optional<QVariant> done =
        replyValue(send(ref, textInterface, u"SetCaretOffset"_s, {qint32(offset)}).wait());
    return done && done->userType() == QMetaType::Bool && done->toBool();
}

}  // namespace corvalume
