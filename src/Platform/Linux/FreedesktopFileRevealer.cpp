#include "Platform/Linux/FreedesktopFileRevealer.h"

#include "Support/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace corvalume {

FreedesktopFileRevealer::FreedesktopFileRevealer(QDBusConnection sessionBus, FolderOpener openFolder)
    : m_bus(std::move(sessionBus)), m_openFolder(std::move(openFolder))
{
    if (!m_openFolder)
        m_openFolder = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
}

void FreedesktopFileRevealer::reveal(const QUrl& folder)
{
    if (!folder.isLocalFile())
        return;
    if (!m_bus.isConnected()) {
        m_openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
                                                       u"/org/freedesktop/FileManager1"_s,
                                                       u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call << QStringList{folder.toString(QUrl::FullyEncoded)} << QString();  // no startup notification id
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMilliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, folder, openFolder = m_openFolder] {
                         if (watcher->isError()) {
                             qCWarning(lcExport) << "no file manager showed the folder:" << watcher->error().name();
                             openFolder(folder);
                         }
                         watcher->deleteLater();
                     });
}

}  // namespace corvalume
