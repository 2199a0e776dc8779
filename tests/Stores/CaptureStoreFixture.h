#pragma once

#include "Stores/CaptureStore.h"

#include "Fakes/FakeAssistedPaste.h"
#include "Fakes/FakeCaptureSoundPlayer.h"
#include "Fakes/FakeCopySoundPlayer.h"
#include "Fakes/FakeFrontApplicationTracker.h"
#include "Fakes/FakePasteboard.h"
#include "Fakes/FakePermissionService.h"
#include "Fakes/ManualScheduler.h"
#include "Fakes/MemoryUserDefaults.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace corvalume::testing {

using namespace std::chrono_literals;

// A store over fakes and a virtual clock. Tests put what they need into the fakes (stored preferences,
// permissions, the front application) before makeStore().
class CaptureStoreTest : public ::testing::Test {
protected:
    CaptureStore& makeStore()
    {
        store = std::make_unique<CaptureStore>(CaptureStore::Services{
            .preferences = preferences,
            .scheduler = scheduler,
            .clipboard = clipboard,
            .assistedPaste = assistedPaste,
            .captureSound = captureSound,
            .copySound = copySound,
            .permissions = permissions,
            .frontApplications = frontApplications,
        });
        return *store;
    }

    // Hooks that log into `log`.
    void logHooks()
    {
        store->onShortcutSettingsChanged = [this] { log << QStringLiteral("shortcut settings"); };
        store->onShortcutRecordingChanged = [this](bool on) {
            log << (on ? QStringLiteral("recording on") : QStringLiteral("recording off"));
        };
        store->onRefreshNotchAttention = [this] { log << QStringLiteral("refresh attention"); };
        store->onDismissCard = [this] { log << QStringLiteral("dismiss card"); };
        store->onReopen = [this] { log << QStringLiteral("reopen"); };
    }

    // An expanded panel that the attention monitor reports on screen with nobody in it: eligible for
    // auto-collapse.
    void expandIdle()
    {
        store->showShelf();
        store->updateNotchAttention(false, false, false, false, true);
    }

    qint64 elapsedMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now() - start).count();
    }

    static RunningApplication application(qint32 pid, QString name = QStringLiteral("Text Editor"),
                                          QString identifier = QStringLiteral("org.example.editor"))
    {
        return RunningApplication{pid, true, std::move(name), std::move(identifier)};
    }

    // A process id that is not this one.
    static qint32 otherPid() { return qint32(QCoreApplication::applicationPid()) + 1000; }

    MemoryUserDefaults preferences;
    ManualScheduler scheduler;
    MonotonicClock::time_point start = scheduler.now();
    FakePasteboard clipboard;
    FakeAssistedPaste assistedPaste;
    std::shared_ptr<FakeCaptureSoundPlayer> captureSound = std::make_shared<FakeCaptureSoundPlayer>();
    std::shared_ptr<FakeCopySoundPlayer> copySound = std::make_shared<FakeCopySoundPlayer>();
    FakePermissionService permissions;
    FakeFrontApplicationTracker frontApplications;
    std::unique_ptr<CaptureStore> store;
    QStringList log;
};

}  // namespace corvalume::testing
