#include "AcceptanceSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>

using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace corvalume::acceptance {

std::optional<Peer> startPeer(const QString& program, const QStringList& arguments)
{
    Peer peer{std::make_unique<PeerProcess>(program, arguments, QStringList{u"GTK_THEME=Adwaita"_s})};
    const std::optional<quint32> window = peer.process->waitForWindow();
    if (!window || !activateWindow(*window))
        return std::nullopt;
    peer.window = *window;
    const std::vector<TopWindow> shown = viewableWindows(peer.process->pid(), std::nullopt, 2);
    if (shown.empty())
        return std::nullopt;
    peer.frame = shown.front().frame;
    return peer;
}

std::optional<Peer> startWidgetFactory()
{
    return startPeer(u"gtk3-widget-factory"_s, {});
}

std::optional<Peer> startFixture(const QString& title)
{
    return startPeer(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, title});
}

int countPhase(const QString& trace, const QString& phase)
{
    const std::vector<CardTraceLine> lines = readCardTrace(trace);
    return int(std::ranges::count_if(lines, [&](const CardTraceLine& line) { return line.phase == phase; }));
}

void AcceptanceFixture::SetUp()
{
    ASSERT_TRUE(config.isValid());
    ASSERT_TRUE(hotKeyFree()) << "another client holds Ctrl+Shift+2";
    trace = config.filePath(u"card.log"_s);
}

QString AcceptanceFixture::preferencesPath() const
{
    return config.filePath(u"corvalume/preferences.json"_s);
}

void AcceptanceFixture::writePreferences(const QByteArray& json)
{
    QDir().mkpath(config.filePath(u"corvalume"_s));
    QFile file(preferencesPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

std::unique_ptr<PeerProcess> AcceptanceFixture::startApp(const CaptureShortcut& key)
{
    auto app = std::make_unique<PeerProcess>(
        QString::fromUtf8(CORVALUME_APP), QStringList{},
        QStringList{u"XDG_CONFIG_HOME="_s + config.path(), u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"_s,
                    u"CORVALUME_CARD_GEOMETRY_LOG="_s + trace}
            + appEnvironment);
    const bool launched = launchedHolding(app->pid(), key);
    EXPECT_TRUE(launched) << "the application did not start: no hot key or no panel";
    return launched ? std::move(app) : nullptr;
}

}  // namespace corvalume::acceptance
