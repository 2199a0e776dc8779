#pragma once

#include "Stores/CaptureStore.h"

#include "Fakes/FakeStoreServices.h"
#include "Platform/PasteboardType.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace corvalume::testing {

using namespace std::chrono_literals;

// A store over fakes and a virtual clock. Tests put what they need into the fakes (stored preferences,
// permissions, the front application) before makeStore().
class CaptureStoreTest : public ::testing::Test, protected FakeStoreServices<> {
protected:
    // `otherImporter`: a drop import in place of the fake one.
    CaptureStore& makeStore(CaptureImporting* otherImporter = nullptr)
    {
        store = std::make_unique<CaptureStore>(services({.importer = otherImporter}));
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

    // Lets the batch preparer's thread finish (real waiting, bounded).
    void waitForBatch()
    {
        QElapsedTimer waited;
        waited.start();
        while (store->isPreparingBatch() && waited.elapsed() < 10'000) {
            scheduler.waitForWork(std::chrono::milliseconds(100));
            scheduler.runUntilIdle();
        }
        ASSERT_FALSE(store->isPreparingBatch()) << "the batch was not prepared in time";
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

    // PNG bytes of a small solid image.
    static QByteArray png(int width = 40, int height = 30)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // A capture of `app` with a little text and a two-element tree.
    static CaptureResult shot(const QString& app, std::optional<QByteArray> pngData = std::nullopt)
    {
        CaptureResult capture;
        capture.appName = app;
        capture.bundleIdentifier = QStringLiteral("org.example.") + app.toLower();
        capture.windowTitle = app + QStringLiteral(" window");
        capture.pngData = std::move(pngData);
        capture.accessibilityText = QStringLiteral("Text of ") + app;
        AXNode button;
        button.id = 2;
        button.role = QStringLiteral("AXButton");
        button.title = QStringLiteral("OK");
        AXNode window;
        window.id = 1;
        window.role = QStringLiteral("AXWindow");
        window.title = capture.windowTitle;
        window.children.push_back(button);
        capture.axTree.push_back(window);
        return capture;
    }

    // A drag that carries the card's private capture id (and, like the card's drag, the text).
    static std::unique_ptr<QMimeData> cardDrag(const QString& idText)
    {
        auto drag = std::make_unique<QMimeData>();
        drag->setData(PasteboardType::captureID, idText.toUtf8());
        drag->setText(QStringLiteral("context"));
        return drag;
    }
    static QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

    // A drop of plain text.
    static std::unique_ptr<QMimeData> textDrop()
    {
        auto drop = std::make_unique<QMimeData>();
        drop->setText(QStringLiteral("dropped words"));
        return drop;
    }

    // Puts `capture` on the shelf through a drop whose import yields it.
    void addToShelf(const CaptureResult& capture)
    {
        ASSERT_TRUE(putOnShelf(*store, capture));
        ASSERT_FALSE(store->isImporting());
    }

    // Runs what is due, waiting (real time, bounded) for a worker's post, until `done` holds.
    void runUntil(const std::function<bool()>& done)
    {
        for (int round = 0; round < 100 && (scheduler.runUntilIdle(), !done()); ++round)
            scheduler.waitForDueWork(std::chrono::milliseconds(100));
    }

    // Lets the worker finish the rich item a copy waits for, and the copy complete.
    void waitForCopy()
    {
        runUntil([this] { return !store->isCopyWaiting(); });
        ASSERT_FALSE(store->isCopyWaiting()) << "the copy's item was not made in time";
    }

    MonotonicClock::time_point start = scheduler.now();
    std::unique_ptr<CaptureStore> store;
    QStringList log;
};

}  // namespace corvalume::testing
