#pragma once

#include "Stores/CaptureStoreFixture.h"

#include "Fakes/FakeMotionPreference.h"
#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"
#include "Fakes/NotchViewPartsOnFakes.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QTest>
#include <QWidget>

#include <vector>

namespace corvalume::testing {

// A store on fakes plus what the notch's views are given, built as the application builds it: a manual
// frame clock, tickers the test steps, Reduce Motion as the test sets it, and the shelf's hover preview
// over a Ctrl+C claim that is refused unless the test lets its binding accept.
class NotchViewTest : public CaptureStoreTest {
protected:
    // The first call builds the parts: set `hoverPointer` before it.
    NotchViewEnvironment environment()
    {
        if (!viewParts) {
            viewParts = std::make_unique<NotchViewPartsOnFakes>(
                scheduler, frameClock, motion, fileRevealer,
                [this] {
                    auto ticker = std::make_unique<ManualFrameTicker>();
                    tickers.push_back(ticker.get());
                    return std::unique_ptr<FrameTicker>(std::move(ticker));
                },
                hoverPointer);
        }
        return viewParts->environment();
    }

    // Steps every ticker frame by frame until all have stopped (at most `maxFrames`).
    int runFrames(int maxFrames = 600)
    {
        int frames = 0;
        auto running = [this] {
            return std::ranges::any_of(tickers, [](const ManualFrameTicker* t) { return t->isRunning(); });
        };
        while (running() && frames < maxFrames) {
            frameClock.advance(ManualFrameTicker::frameInterval);
            for (ManualFrameTicker* ticker : tickers)
                ticker->frame();
            ++frames;
        }
        return frames;
    }

    template <typename T = QWidget>
    static T* child(const QWidget& parent, const QString& name)
    {
        T* found = parent.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // What assistive tools read of `widget`: its name, value, description.
    static QString accessibleText(QWidget* widget, QAccessible::Text kind)
    {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
        EXPECT_NE(interface, nullptr);
        return interface ? interface->text(kind) : QString();
    }

    // A button going down somewhere on the desktop, at `global` in Qt's coordinates, as the session's
    // input monitor reports it.
    void pressOnDesktop(QPoint global)
    {
        ASSERT_NE(viewParts, nullptr);
        viewParts->desktopInput.send({GlobalInputMonitor::Event::Kind::buttonDown, std::nullopt, 1, global});
    }
    // Just outside a popover's window, to its lower right, where another application may be.
    static QPoint outside(const QWidget* popover) { return popover->frameGeometry().bottomRight() + QPoint(30, 30); }

    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    ManualFrameClock frameClock;
    FakeMotionPreference motion;
    std::vector<ManualFrameTicker*> tickers;  // owned by the views and the parts
    HoverPointer* hoverPointer = nullptr;
    std::unique_ptr<NotchViewPartsOnFakes> viewParts;
};

}  // namespace corvalume::testing
