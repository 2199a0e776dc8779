/*
 * Shows a folder by asking the session's file manager over D-Bus. It falls back to a folder opener
 * when that call cannot be made or fails. The fallback is a lambda holding its own copies of the
 * folder, the failure callback and the opener, so it can still run from the asynchronous reply
 * after reveal has returned.
 */
#include "Platform/Linux/FreedesktopFileRevealer.h"

#include "Support/DetachedStart.h"
#include "Support/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace corvalume {

FreedesktopFileRevealer::FreedesktopFileRevealer(QDBusConnection sessionBus, FolderOpener openFolder)
    : m_bus(std::move(sessionBus)), m_openFolder(std::move(openFolder))
{
    // The desktop's handler for folders, through the freedesktop opener, which follows the desktop's choice
    // of file manager; started as every program this application starts is (Support/DetachedStart.h).
    if (!m_openFolder)
        m_openFolder = [](const QUrl& folder) { return startDetached(u"xdg-open"_s, {folder.toLocalFile()}).has_value(); };
}

void FreedesktopFileRevealer::reveal(const QUrl& folder, std::function<void()> failed)
{
    // `failed` is called only when the opener also fails, or when the folder is not a local file.
    const auto open = [folder, failed = std::move(failed), openFolder = m_openFolder] {
        if (folder.isLocalFile() && openFolder(folder))
            return;
        qCWarning(lcExport) << "nothing on this desktop could show the folder";
        if (failed)
            failed();
    };
    // A remote URL or an unconnected bus skips D-Bus. For a remote URL, open() then reports
    // failure at once.
    if (!folder.isLocalFile() || !m_bus.isConnected()) {
        open();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
                                                       u"/org/freedesktop/FileManager1"_s,
                                                       u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    // ShowItems takes a list of URIs. A fully encoded URL keeps spaces and other special
    // characters intact on the bus.
    call << QStringList{folder.toString(QUrl::FullyEncoded)} << QString();  // no startup notification id
    // The watcher deletes itself after its reply, and it is the connection's context object, so
    // the slot goes with it.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMilliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, open] {
        // A reply that does not come within callTimeoutMilliseconds also arrives here as an error.
        // A successful reply leaves `failed` uncalled.
        if (watcher->isError()) {
            qCWarning(lcExport) << "no file manager showed the folder:" << watcher->error().name();
            open();
        }
        watcher->deleteLater();
    });
}

}  // namespace corvalume
