#pragma once

#include "Platform/Pasteboard.h"

#include <QClipboard>
#include <QObject>

class QMimeData;

namespace corvalume {

// The X11 CLIPBOARD selection through QClipboard. X11 keeps no change count, so this object keeps its
// own: it rises at its own clears and writes (by the rules of Pasteboard) and whenever another program
// takes the clipboard, which Qt learns from the server's selection notifications. Flavours are offered
// under their MIME types in the item's order, with the bytes exactly as given. Needs a QGuiApplication;
// main thread only.
class QtClipboardPasteboard final : public QObject, public Pasteboard {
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

    void setContents(QMimeData* contents);
    void clipboardChanged(QClipboard::Mode mode);
    void dataFetched(const QString& type);

    QClipboard* m_clipboard;
    qint64 m_changeCount = 0;
    bool m_justCleared = false;
    int m_settingContents = 0;      // inside our own change of the contents
    mutable int m_readingContents = 0;  // inside our own read of our item
};

}  // namespace corvalume
