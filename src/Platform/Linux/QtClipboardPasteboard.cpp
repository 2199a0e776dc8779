#include "Platform/Linux/QtClipboardPasteboard.h"

#include "Support/Logging.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace corvalume {

// The item as Qt hands it to the clipboard: it notices when Qt reads a flavour for another program (an
// X11 selection request), as opposed to our own reads.
class QtClipboardPasteboard::ItemMimeData final : public QMimeData {
public:
    explicit ItemMimeData(QtClipboardPasteboard* owner) : m_owner(owner) {}

protected:
    QVariant retrieveData(const QString& type, QMetaType metaType) const override
    {
        if (m_owner && m_owner->m_readingContents == 0 && formats().contains(type)) {
            // Reported after the transfer, never from inside Qt's handling of the request.
            QMetaObject::invokeMethod(
                m_owner.data(), [owner = m_owner, type] { if (owner) owner->dataFetched(type); },
                Qt::QueuedConnection);
        }
        return QMimeData::retrieveData(type, metaType);
    }

private:
    QPointer<QtClipboardPasteboard> m_owner;
};

QtClipboardPasteboard::QtClipboardPasteboard(QObject* parent)
    : QObject(parent), m_clipboard(QGuiApplication::clipboard())
{
    connect(m_clipboard, &QClipboard::changed, this, &QtClipboardPasteboard::clipboardChanged);
}

QtClipboardPasteboard::~QtClipboardPasteboard() = default;

qint64 QtClipboardPasteboard::clearContents()
{
    // Owning the selection with nothing in it, rather than giving it up: a clipboard that nobody owns
    // reaches Qt later as a change made by someone else.
    setContents(new ItemMimeData(this));
    m_justCleared = true;
    return ++m_changeCount;
}

bool QtClipboardPasteboard::write(const PasteboardItem& item)
{
    auto* contents = new ItemMimeData(this);
    for (const PasteboardFlavour& flavour : item.flavours())
        contents->setData(flavour.type, flavour.data);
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

qsizetype QtClipboardPasteboard::itemCount() const
{
    const QMimeData* contents = m_clipboard->mimeData(QClipboard::Clipboard);
    return contents && !contents->formats().isEmpty() ? 1 : 0;
}

QStringList QtClipboardPasteboard::types() const
{
    const QMimeData* contents = m_clipboard->mimeData(QClipboard::Clipboard);
    return contents ? contents->formats() : QStringList{};
}

std::optional<QByteArray> QtClipboardPasteboard::data(const QString& type) const
{
    const QMimeData* contents = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!contents || !contents->hasFormat(type))
        return std::nullopt;
    ++m_readingContents;
    const QByteArray bytes = contents->data(type);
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
    ++m_changeCount;
    m_justCleared = false;
    qCDebug(lcClipboard) << "another owner changed the clipboard";
}

void QtClipboardPasteboard::dataFetched(const QString& type)
{
    qCDebug(lcClipboard) << "another program took" << type;
    if (onDataFetched)
        onDataFetched(type);
}

}  // namespace corvalume
