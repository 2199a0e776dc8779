#pragma once

#include "Platform/Pasteboard.h"

#include <vector>

namespace corvalume {

// An in-memory pasteboard with the change-count rules of the real one. Tests can put several items on it,
// refuse writes, and play another program copying or fetching.
class FakePasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return m_changeCount; }
    qint64 clearContents() override;
    bool write(const PasteboardItem& item) override;
    qsizetype itemCount() const override { return qsizetype(items.size()); }
    QStringList types() const override;
    std::optional<QByteArray> data(const QString& type) const override;

    // Another program copies `item`: it becomes the only item and the change count rises.
    void simulateForeignCopy(const PasteboardItem& item);
    // Another program (of process `process`) asks for the flavour `type` of the item on the pasteboard: it
    // gets it when the item has it, else nothing. An empty type asks which flavours there are. Returns
    // whether it was served.
    bool simulateRequest(const QString& type, qint32 process = 0);

    std::vector<PasteboardItem> items;  // what the pasteboard holds, first item first
    bool acceptsWrites = true;          // false: write() refuses and leaves the contents as they are
    int clearCount = 0;                 // clearContents() calls
    std::vector<PasteboardItem> written;  // every item write() accepted, in order

private:
    qint64 m_changeCount = 0;
    bool m_justCleared = false;
};

}  // namespace corvalume
