/*
 * Turns AT-SPI2 object events from applications into AccessibleChange reports for a single
 * callback. start stores the callback, subscribes to four signals of the object event interface on
 * the watch's own connection, then asks the registry to register the matching events without
 * waiting. Each slot filters by the event's detail: only text insertions, child additions and
 * focus gains pass, and every caret move passes. report hands on the sender's bus name and object
 * path with the kind of change.
 */
#include "Platform/Linux/AtspiChangeWatch.h"

#include "Support/Logging.h"

#include <QDBusMessage>

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

const QString objectEvents = u"org.a11y.atspi.Event.Object"_s;

// The first argument of an event: its detail ("insert", "add", "focused"), then two numbers.
QString detail(const QDBusMessage& message)
{
    return message.arguments().value(0).toString();
}

int firstNumber(const QDBusMessage& message)
{
    // For a state change, 1 means the state was gained and 0 that it was lost, so stateChanged
    // keeps only gains.
    return message.arguments().value(1).toInt();
}

}  // namespace

AtspiChangeWatch::AtspiChangeWatch(QDBusConnection bus) : m_bus(std::move(bus)) {}

AtspiChangeWatch::~AtspiChangeWatch()
{
    // The registry forgets the events of a connection that closes, and tells the applications.
    if (!m_bus.name().isEmpty())
        QDBusConnection::disconnectFromBus(m_bus.name());
}

void AtspiChangeWatch::start(std::function<void(const AccessibleChange&)> onChange)
{
    // Stored before the connection check, so an unconnected watch keeps the callback but never
    // calls it, since no signal arrives.
    m_onChange = std::move(onChange);
    if (!m_bus.isConnected())
        return;
    const std::pair<const char*, const char*> signals[] = {{"TextChanged", SLOT(textChanged(QDBusMessage))},
                                                           {"TextCaretMoved", SLOT(caretMoved(QDBusMessage))},
                                                           {"ChildrenChanged", SLOT(childrenChanged(QDBusMessage))},
                                                           {"StateChanged", SLOT(stateChanged(QDBusMessage))}};
    for (const auto& [name, slot] : signals) {
        // An empty service and path match every sender and every object; a failed subscription is
        // only logged, and the others still go ahead.
        if (!m_bus.connect(QString(), QString(), objectEvents, QString::fromLatin1(name), this, slot))
            qCWarning(lcAccessibility) << "cannot listen to" << name << ":" << m_bus.lastError().message();
    }
    // Asked without waiting for the answers: the events come once the applications have heard.
    for (const QString& event : {u"object:text-changed"_s, u"object:text-caret-moved"_s, u"object:children-changed"_s,
                                 u"object:state-changed:focused"_s}) {
        QDBusMessage request =
            QDBusMessage::createMethodCall(u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/registry"_s,
                                           u"org.a11y.atspi.Registry"_s, u"RegisterEvent"_s);
        request << event;
        m_bus.asyncCall(request);
    }
}

void AtspiChangeWatch::textChanged(const QDBusMessage& message)
{
    // A prefix match also accepts details with a further suffix; deletions are dropped.
    if (detail(message).startsWith(u"insert"_s))
        report(AccessibleChange::Kind::textInserted, message);
}

void AtspiChangeWatch::caretMoved(const QDBusMessage& message)
{
    report(AccessibleChange::Kind::caretMoved, message);
}

void AtspiChangeWatch::childrenChanged(const QDBusMessage& message)
{
    if (detail(message).startsWith(u"add"_s))
        report(AccessibleChange::Kind::childAdded, message);
}

void AtspiChangeWatch::stateChanged(const QDBusMessage& message)
{
    if (detail(message) == u"focused"_s && firstNumber(message) == 1)
        report(AccessibleChange::Kind::focused, message);
}

void AtspiChangeWatch::report(AccessibleChange::Kind kind, const QDBusMessage& message)
{
    // Signals that arrive with no callback set are dropped.
    if (m_onChange)
        m_onChange({kind, {message.service(), message.path()}});
}

}  // namespace corvalume
