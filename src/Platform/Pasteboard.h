#pragma once

#include "Platform/PasteboardItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvalume {

// What another program asked of the pasteboard's item.
struct PasteboardRequest {
    // The flavour asked for, as the item names it when it was served; empty when the program only asked
    // which flavours there are.
    QString type;
    // The item had the flavour and the program got its bytes.
    bool served = false;
    // The asking program's process; 0 when it cannot be told.
    qint32 processIdentifier = 0;
};

// The system clipboard as the copy operations and assisted paste use it. Main thread only.
//
// The change count rises at every change of the contents, and only then: at each clearContents(), at each
// write() that does not fill a pasteboard this object has just emptied, and each time another program takes
// the pasteboard. Whoever remembers the count can tell by comparing one number whether the contents are
// still the ones it saw.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    Pasteboard() = default;
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    virtual qint64 changeCount() const = 0;
    // Empties the pasteboard; returns the new change count.
    virtual qint64 clearContents() = 0;
    // Makes `item` the pasteboard's only item; true when the pasteboard took it. Filling a pasteboard this
    // object has just emptied (no write since its clearContents()) leaves the change count as it is.
    virtual bool write(const PasteboardItem& item) = 0;

    // How many items the pasteboard holds (at most one on the X11 clipboard).
    virtual qsizetype itemCount() const = 0;
    // The flavours of the first item, in its order; empty when there is no item.
    virtual QStringList types() const = 0;
    // The bytes of one flavour of the first item; absent when it has no such flavour.
    virtual std::optional<QByteArray> data(const QString& type) const = 0;

    // One flavour of the first item decoded as UTF-8.
    std::optional<QString> string(const QString& type) const;
    // Every flavour of the first item with its bytes, in order; empty when there is no item.
    PasteboardItem currentItem() const;

    // Called on the main thread, after the answer has gone out, for each request another program made of
    // the item this object wrote, so a caller can tell when a paste has actually fetched the contents, or
    // asked and found nothing it could take.
    std::function<void(const PasteboardRequest& request)> onRequest;
};

}  // namespace corvalume
