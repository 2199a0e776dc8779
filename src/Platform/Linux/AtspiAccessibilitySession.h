#pragma once

#include "Platform/AccessibilitySession.h"
#include "Platform/Linux/AtspiRoles.h"
#include "Platform/Linux/AtspiTypeNames.h"
#include "Support/Scheduler.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QHash>

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace corvalume {

class AtspiDirectConnections;

// A session on the AT-SPI2 accessibility bus over a D-Bus connection of its own, for one thread. Every
// request carries the per-call time-out, so no answer is awaited longer than that. What an element is
// is read once per session: a session serves one walk or one focus lookup.
//
// Requests are pipelined. What an element is (role, states, interfaces, child count) travels in one
// round trip; its texts and child list in the next, and only once it is known not to be protected. And
// while the walk works on one element, the elements it will visit next, in visiting order, are already
// being read: at most a few dozen ahead of it, never waiting for them.
class AtspiAccessibilitySession final : public AccessibilitySession {
public:
    // Takes over the named bus connection and closes it when destroyed. Requests to applications that
    // offer a direct connection go through `direct`.
    AtspiAccessibilitySession(QDBusConnection bus, AtspiDirectConnections& direct, Duration perCallTimeout);
    ~AtspiAccessibilitySession() override;

    // ^AccessibilitySession
    std::optional<AccessibleRef> focusedWindow(
        qint32 pid, const std::optional<WindowListEntry>& activeWindow = std::nullopt) override;
    std::optional<AccessibleRef> focusedElement(const AccessibleRef& window) override;
    std::optional<AccessibleRef> window(const AccessibleRef& element) override;
    std::optional<AccessibleRef> parent(const AccessibleRef& element) override;
    std::optional<AccessibleKind> kind(const AccessibleRef& element) override;
    std::optional<AccessibleTexts> texts(const AccessibleRef& element, qsizetype characterLimit) override;
    AccessibleAnswer<bool> isValueSettable(const AccessibleRef& element) override;
    AccessibleAnswer<int> childCount(const AccessibleRef& element) override;
    AccessibleAnswer<std::vector<AccessibleRef>> children(const AccessibleRef& element, int maximum) override;
    std::optional<QRectF> frame(const AccessibleRef& element) override;
    std::optional<AccessibleRef> elementAtMiddle(const AccessibleRef& window, const AccessibleRef& element) override;
    std::optional<QString> title(const AccessibleRef& element) override;
    std::optional<AccessibleCaret> caret(const AccessibleRef& element) override;
    bool setCaretOffset(const AccessibleRef& element, int offset) override;
    bool hadUnsettledAnswer() const override { return m_unsettled; }
    bool foundApplication() const override { return m_foundApplication; }

private:
    // Whether a request that went unanswered in its time is asked once more: an application busy for a
    // moment (a browser building a long page, or answering a change of focus) answers then. One that
    // leaves a few second askings unanswered too is taken for hung, and nothing more is asked twice.
    struct SecondAsking {
        int unansweredTwice = 0;
        bool hung() const;
    };

    // One request on its way, or its answer once it arrived.
    class Pending {
    public:
        Pending() = default;
        explicit Pending(const QDBusPendingCall& call) : m_call(call) {}
        // A request of `connection`'s, asked once more as `asking` allows. `unanswered` is set once it has
        // gone without an answer in its time.
        Pending(const QDBusConnection& connection, const QDBusMessage& request, int timeoutMs, SecondAsking& asking,
                bool& unanswered);
        bool isSent() const { return m_call.has_value(); }
        // Answered, failed or timed out, so waiting would not block. False when never sent.
        bool isDone() const { return m_call && m_call->isFinished(); }
        // Blocks at most until the request's own time-out, twice when it is asked once more.
        QDBusMessage wait() const;

    private:
        mutable std::optional<QDBusPendingCall> m_call;
        std::optional<QDBusConnection> m_connection;
        QDBusMessage m_request;
        int m_timeoutMs = 0;
        SecondAsking* m_asking = nullptr;
        bool* m_unanswered = nullptr;
        mutable bool m_askedAgain = false;
    };

    struct RefHash {
        size_t operator()(const AccessibleRef& ref) const { return qHash(ref); }
    };

    // An element's place in visiting order: the child indices that lead to it from the window.
    using Path = std::vector<int>;

    // What is known, or on its way, about one element.
    struct Element {
        Path path;
        bool placed = false;      // has a path
        bool inDocument = false;  // part of a document's content, whose frame the walk does not ask for

        // What the element is, and where.
        Pending role, states, interfaces, childCount, extents;
        bool kindSettled = false;
        bool answered = false;
        quint32 roleNumber = 0;
        atspi::StateSet stateSet;
        QStringList interfaceNames;
        AccessibleAnswer<int> childTotal = 0;

        // Its texts and children.
        Pending name, description, attributes, characterCount, currentValue, uri, documentUrl, childList;
        // The choice a combo box or list box shows: the menu it drops down, the item chosen, its name.
        Pending chooser, chosenItem, chosenName;
        bool textsRequested = false;
        Pending text;
        qsizetype textLimit = -1;  // the character limit the text was requested for; -1 before
        bool childrenPlaced = false;
    };

    // The one of `windows` that stands for `window`: by its title and frame together, else by either
    // alone, when that names exactly one.
    std::optional<AccessibleRef> windowFor(const std::vector<AccessibleRef>& windows, const WindowListEntry& window);
    const QDBusConnection& connectionTo(const QString& service);
    Pending send(const AccessibleRef& target, const QString& interface, const QString& method,
                 const QVariantList& arguments = {});
    Pending getProperty(const AccessibleRef& target, const QString& interface, const QString& name);

    void requestKind(const AccessibleRef& ref, Element& e);
    void settleKind(Element& e);
    bool isProtected(const Element& e) const;
    atspi::Visibility visibility(const Element& e) const;
    void requestTexts(const AccessibleRef& ref, Element& e);
    void requestText(const AccessibleRef& ref, Element& e, qsizetype characterLimit);
    QString readText(const AccessibleRef& ref, Element& e, qsizetype characterLimit);
    // The element's value as its text makes it: its own characters and the texts of the objects
    // embedded in it; nothing when it is made of embedded objects alone.
    QString valueOfText(const AccessibleRef& ref, const Element& e, const QString& text);
    // The texts of the objects embedded in `text` (the element's own), in order, as its hypertext
    // links give them; empty where none is given, and for an object that does not flow in the line of
    // text (a control, a block).
    std::vector<QString> embeddedTexts(const AccessibleRef& ref, const Element& e, const QString& text);
    // Asks for the item a combo box or list box shows as chosen, one step further each time the answer
    // to the step before is there (or waited for when `wait`); its name, once known; empty when none is.
    QString shownChoice(Element& e, bool wait);
    // The toolkit of the application behind `service`, as it answered; empty when it did not, or was
    // not asked yet.
    atspi::Toolkit toolkitOf(const QString& service);
    // The first `count` children, one request each, a few at a time.
    AccessibleAnswer<std::vector<AccessibleRef>> childrenInParts(const AccessibleRef& ref, int count);
    // Gives the children their places in visiting order, right after their parent.
    void place(const Element& parent, const std::vector<AccessibleRef>& children);
    // Moves every element read ahead as far as its answers allow, without waiting, and reads ahead
    // the next elements in visiting order.
    void pump();
    void advance(const AccessibleRef& ref, Element& e);

    QDBusConnection m_bus;
    AtspiDirectConnections& m_direct;
    const int m_timeoutMs;
    QHash<QString, QDBusConnection> m_connections;  // by the application's bus name
    std::unordered_map<AccessibleRef, Element, RefHash> m_elements;  // references stay valid as it grows
    QHash<QPair<QString, quint32>, Pending> m_roleNames;  // localized role names, by application and role
    struct ToolkitAnswer {
        Pending name, version;
    };
    QHash<QString, ToolkitAnswer> m_toolkits;  // by the application's bus name, asked with its first texts
    // The namespaces of GTK 4 applications' own types, found in the names of their generic elements, by
    // the application's bus name.
    QHash<QString, QSet<QString>> m_typeNamespaces;
    std::map<Path, AccessibleRef> m_upcoming;              // placed, not yet requested
    std::vector<AccessibleRef> m_ahead;                    // requested ahead, not yet asked for by the walk
    qsizetype m_characterLimit = -1;                       // the last limit the walk asked texts for
    bool m_unsettled = false;  // an answer may change if asked again (see hadUnsettledAnswer)
    bool m_foundApplication = true;  // see foundApplication
    SecondAsking m_secondAsking;
};

}  // namespace corvalume
