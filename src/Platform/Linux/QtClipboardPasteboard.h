#pragma once

#include "Platform/Pasteboard.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QHash>
#include <QObject>

#include <memory>
#include <vector>

class QMimeData;

namespace corvalume {

class XcbConnection;

// The X11 CLIPBOARD selection through QClipboard. X11 keeps no change count, so this object keeps its
// own: it rises at its own clears and writes (by the rules of Pasteboard) and whenever another program
// takes the clipboard, which Qt learns from the server's selection notifications. Flavours are offered
// under their MIME types in the item's order, with the bytes exactly as given. Needs a QGuiApplication;
// main thread only.
//
// Each change of the selection's owner makes some programs read the clipboard's flavours again at once
// (LibreOffice does it in a nested event loop), so a clear followed by a write changes the owner once:
// the clear takes effect on the server only when no write has followed by the time the event loop runs.
//
// On X11 each request of another program is seen as the server hands it over, with the window that asks
// and so its process; a request Qt cannot serve from the item is reported as such.
class QtClipboardPasteboard final : public QObject, public Pasteboard, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit QtClipboardPasteboard(QObject* parent = nullptr);
    ~QtClipboardPasteboard() override;

    // ^Pasteboard
    qint64 changeCount() const override { return m_changeCount; }
    qint64 clearContents() override;
    bool write(const PasteboardItem& item) override;
    qsizetype itemCount() const override;
    QStringList types() const override;
    std::optional<QByteArray> data(const QString& type) const override;

private:
    class ItemMimeData;

    // A request of another program, from the server's event to the report once Qt has answered it.
    struct Request {
        quint32 target = 0;     // the atom asked for
        qint32 process = 0;     // the asking window's
        QString servedType;     // the item's flavour Qt read to answer it; empty: none
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    const QMimeData* contents() const;
    void setContents(QMimeData* contents);
    void applyClear();
    void clipboardChanged(QClipboard::Mode mode);
    void served(const QString& type);
    void reportRequests();
    void report(const PasteboardRequest& request);
    QString atomName(quint32 atom);
    qint32 requestorProcess(quint32 window);

    QClipboard* m_clipboard;
    qint64 m_changeCount = 0;
    bool m_justCleared = false;
    bool m_clearPending = false;    // cleared here, not yet on the server
    int m_settingContents = 0;      // inside our own change of the contents
    mutable int m_readingContents = 0;  // inside our own read of our item

    std::unique_ptr<XcbConnection> m_x;  // names of atoms and processes of windows; none off X11
    quint32 m_clipboardAtom = 0;
    std::vector<Request> m_requests;  // seen, not yet reported
    bool m_requestInHand = false;     // Qt is answering the last of m_requests
    QHash<quint32, QString> m_atomNames;
};

}  // namespace corvalume
