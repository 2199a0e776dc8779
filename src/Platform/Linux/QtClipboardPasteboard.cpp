#include "Platform/Linux/QtClipboardPasteboard.h"

#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowProcesses.h"
#include "Support/Logging.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <xcb/xcb.h>

namespace corvalume {

// The item as Qt hands it to the clipboard: it notices when Qt reads a flavour for another program (an
// X11 selection request), as opposed to our own reads.
class QtClipboardPasteboard::ItemMimeData final : public QMimeData {
public:
    explicit ItemMimeData(QtClipboardPasteboard* owner) : m_owner(owner) {}

protected:
    QVariant retrieveData(const QString& type, QMetaType metaType) const override
    {
        if (m_owner && m_owner->m_readingContents == 0 && formats().contains(type))
            m_owner->served(type);
        return QMimeData::retrieveData(type, metaType);
    }

private:
    QPointer<QtClipboardPasteboard> m_owner;
};

QtClipboardPasteboard::QtClipboardPasteboard(QObject* parent)
    : QObject(parent), m_clipboard(QGuiApplication::clipboard())
{
    connect(m_clipboard, &QClipboard::changed, this, &QtClipboardPasteboard::clipboardChanged);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_x = std::make_unique<XcbConnection>();
        if (m_x->isValid()) {
            m_clipboardAtom = m_x->atom("CLIPBOARD");
            QCoreApplication::instance()->installNativeEventFilter(this);
        } else {
            m_x.reset();
        }
    }
}

QtClipboardPasteboard::~QtClipboardPasteboard()
{
    if (m_x)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

qint64 QtClipboardPasteboard::clearContents()
{
    if (!m_clearPending) {
        m_clearPending = true;
        QMetaObject::invokeMethod(this, &QtClipboardPasteboard::applyClear, Qt::QueuedConnection);
    }
    m_justCleared = true;
    return ++m_changeCount;
}

void QtClipboardPasteboard::applyClear()
{
    if (!m_clearPending)
        return;
    m_clearPending = false;
    // Owning the selection with nothing in it, rather than giving it up: a clipboard that nobody owns
    // reaches Qt later as a change made by someone else.
    setContents(new ItemMimeData(this));
}

bool QtClipboardPasteboard::write(const PasteboardItem& item)
{
    auto* contents = new ItemMimeData(this);
    for (const PasteboardFlavour& flavour : item.flavours())
        contents->setData(flavour.type, flavour.data);
    m_clearPending = false;
    setContents(contents);
    if (!m_justCleared)
        ++m_changeCount;
    m_justCleared = false;
    const bool accepted = m_clipboard->mimeData(QClipboard::Clipboard) == contents;
    if (accepted)
        qCDebug(lcClipboard) << "wrote" << item.flavours().size() << "flavours";
    else
        qCWarning(lcClipboard) << "the clipboard did not take the item";
    return accepted;
}

const QMimeData* QtClipboardPasteboard::contents() const
{
    return m_clearPending ? nullptr : m_clipboard->mimeData(QClipboard::Clipboard);
}

qsizetype QtClipboardPasteboard::itemCount() const
{
    const QMimeData* item = contents();
    return item && !item->formats().isEmpty() ? 1 : 0;
}

QStringList QtClipboardPasteboard::types() const
{
    const QMimeData* item = contents();
    return item ? item->formats() : QStringList{};
}

std::optional<QByteArray> QtClipboardPasteboard::data(const QString& type) const
{
    const QMimeData* item = contents();
    if (!item || !item->hasFormat(type))
        return std::nullopt;
    ++m_readingContents;
    const QByteArray bytes = item->data(type);
    --m_readingContents;
    return bytes;
}

void QtClipboardPasteboard::setContents(QMimeData* contents)
{
    ++m_settingContents;
    m_clipboard->setMimeData(contents, QClipboard::Clipboard);
    --m_settingContents;
}

void QtClipboardPasteboard::clipboardChanged(QClipboard::Mode mode)
{
    if (mode != QClipboard::Clipboard || m_settingContents > 0)
        return;
    // Qt passes on every notice that an owner's window or connection ended, also one about an owner we have
    // replaced since, read only after our own copy: only a clipboard that no longer holds our item, as the
    // server says, has changed hands.
    if (dynamic_cast<const ItemMimeData*>(m_clipboard->mimeData(QClipboard::Clipboard))) {
        qCDebug(lcClipboard) << "a notice about the clipboard, which still holds our item";
        return;
    }
    ++m_changeCount;
    m_justCleared = false;
    m_clearPending = false;  // the new owner's contents are the clipboard's now
    qCDebug(lcClipboard) << "another owner changed the clipboard";
}

// --- Requests of other programs -----------------------------------------------------------------------

bool QtClipboardPasteboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    (void)result;
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    m_requestInHand = false;
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
    if (request->selection != m_clipboardAtom)
        return false;
    // Qt answers it right after this returns; what it reads for the answer belongs to this request.
    if (m_requests.empty())
        QMetaObject::invokeMethod(this, &QtClipboardPasteboard::reportRequests, Qt::QueuedConnection);
    // Asked now, while the requestor waits for its answer: a reader such as xclip is gone right after it.
    m_requests.push_back({request->target, requestorProcess(request->requestor), {}});
    m_requestInHand = true;
    return false;
}

void QtClipboardPasteboard::served(const QString& type)
{
    if (m_requestInHand && !m_requests.empty()) {
        if (m_requests.back().servedType.isEmpty())
            m_requests.back().servedType = type;
        return;
    }
    // A read that no request of the server's came with (another part of this process, a platform without
    // selection requests): reported after the transfer, never from inside Qt's handling of it.
    QMetaObject::invokeMethod(
        this, [this, alive = QPointer(this), type] { if (alive) report({type, true, 0}); }, Qt::QueuedConnection);
}

void QtClipboardPasteboard::reportRequests()
{
    m_requestInHand = false;
    const std::vector<Request> requests = std::exchange(m_requests, {});
    for (const Request& request : requests) {
        PasteboardRequest told;
        told.processIdentifier = request.process;
        if (!request.servedType.isEmpty()) {
            told.type = request.servedType;
            told.served = true;
        } else {
            const QString name = atomName(request.target);
            // Questions about the selection itself rather than about a flavour.
            if (name != QLatin1String("TARGETS") && name != QLatin1String("TIMESTAMP") && name != QLatin1String("MULTIPLE"))
                told.type = name;
        }
        report(told);
    }
}

void QtClipboardPasteboard::report(const PasteboardRequest& request)
{
    if (request.served)
        qCDebug(lcClipboard) << "process" << request.processIdentifier << "took" << request.type;
    else if (request.type.isEmpty())
        qCDebug(lcClipboard) << "process" << request.processIdentifier << "asked for the flavours";
    else
        qCDebug(lcClipboard) << "process" << request.processIdentifier << "asked for" << request.type << "and got nothing";
    if (onRequest)
        onRequest(request);
}

QString QtClipboardPasteboard::atomName(quint32 atom)
{
    if (const auto known = m_atomNames.constFind(atom); known != m_atomNames.cend())
        return *known;
    QString name;
    if (const auto reply = xcbAnswer(m_x->get(), xcb_get_atom_name_reply, xcb_get_atom_name(m_x->get(), atom)))
        name = QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
    if (m_atomNames.size() > 256)
        m_atomNames.clear();
    m_atomNames.insert(atom, name);
    return name;
}

qint32 QtClipboardPasteboard::requestorProcess(quint32 window)
{
    // Not remembered: a window's number is used again by a client that connects after its own has gone.
    return windowProcess(*m_x, window);
}

}  // namespace corvalume
