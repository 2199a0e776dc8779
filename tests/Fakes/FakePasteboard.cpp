/*
 * Keeps the change-count rules: clearContents() raises the count and flags the clear, so the next
 * accepted write joins that change instead of raising it again, while other writes and foreign
 * copies each raise it.
 */
#include "Fakes/FakePasteboard.h"

namespace corvalume {

qint64 FakePasteboard::clearContents()
{
    ++clearCount;
    items.clear();
    m_justCleared = true;
    // Example: at count 4, a clear returns 5, a write right after stays at 5, and a second write
    // makes 6.
    return ++m_changeCount;
}

bool FakePasteboard::write(const PasteboardItem& item)
{
    if (!acceptsWrites)
        return false;
    if (!m_justCleared)
        ++m_changeCount;
    m_justCleared = false;
    items = {item};
    written.push_back(item);
    return true;
}

QStringList FakePasteboard::types() const
{
    return items.empty() ? QStringList{} : items.front().types();
}

std::optional<QByteArray> FakePasteboard::data(const QString& type) const
{
    if (items.empty())
        return std::nullopt;
    return items.front().data(type);
}

void FakePasteboard::simulateForeignCopy(const PasteboardItem& item)
{
    items = {item};
    m_justCleared = false;
    ++m_changeCount;
}

bool FakePasteboard::simulateRequest(const QString& type, qint32 process)
{
    // An empty type asks which flavours exist and is never served.
    const bool served = !type.isEmpty() && !items.empty() && items.front().data(type).has_value();
    if (onRequest)
        onRequest({type, served, process});
    return served;
}

}  // namespace corvalume
