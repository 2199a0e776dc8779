#pragma once

#include "Stores/CaptureStoreFixture.h"

#include "Fakes/FakeGlobalInputMonitor.h"
#include "Fakes/FakeMotionPreference.h"
#include "Fakes/FakeNotchScreenSource.h"
#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"
#include "Presentation/NotchGeometryTrace.h"
#include "Presentation/NotchPresentation.h"
#include "Views/NotchRootView.h"
#include "Windows/NotchAttentionMonitor.h"
#include "Windows/NotchPanel.h"
#include "Windows/NotchPanelController.h"

#include <QFile>
#include <QTemporaryDir>

namespace corvalume::testing {

// A panel controller over the store's fakes, a manual clock and tickers, fake screens and a pointer the
// test places (bottom-left, y-up space). The geometry trace goes to a temporary file.
class NotchPanelTest : public CaptureStoreTest {
protected:
    NotchPanelTest()
    {
        qputenv(NotchGeometryTrace::environmentVariable, tracePath().toLocal8Bit());
        screens.list = {NotchScreen{QStringLiteral("HDMI-1"), QRectF(0, 0, 800, 800), true}};
    }
    ~NotchPanelTest() override
    {
        controller.reset();
        qunsetenv(NotchGeometryTrace::environmentVariable);
    }

    NotchPanelController& makeController()
    {
        if (!store)
            makeStore();
        controller = std::make_unique<NotchPanelController>(
            *store, NotchPanelEnvironment{
                        .scheduler = scheduler,
                        .clock = clock,
                        .ticker = ticker,
                        .viewTicker = viewTicker,
                        .motion = motion,
                        .screens = screens,
                        .globalInput = &globalInput,
                        .mouseLocation = [this] { return pointer; },
                        .mouseButtonDown = [this] { return buttonDown; },
                        .returnKeyboardFocus = [this] { ++focusReturns; },
                    });
        return *controller;
    }

    // One display frame, 1/60 s after the last.
    void frame()
    {
        clock.advance(1.0 / 60);
        ticker.frame();
    }
    // Frames until the ticker stops (at most two seconds' worth); returns how many ran.
    int runFrames()
    {
        return ticker.runFrames(clock, 120);
    }

    QStringList traceLines() const
    {
        QFile file(tracePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The value of `field` ("reason", "progress", ...) in each trace line.
    QStringList traceField(const QString& field) const
    {
        QStringList values;
        for (const QString& line : traceLines()) {
            for (const QString& part : line.split(u' ')) {
                if (part.startsWith(field + u'='))
                    values << part.mid(field.size() + 1);
            }
        }
        return values;
    }
    QString tracePath() const { return traceDir.filePath(QStringLiteral("geometry.log")); }

    QTemporaryDir traceDir;
    ManualFrameClock clock;
    ManualFrameTicker ticker;
    ManualFrameTicker viewTicker;
    FakeMotionPreference motion;
    FakeNotchScreenSource screens;
    FakeGlobalInputMonitor globalInput;
    QPointF pointer{-1000, -1000};
    bool buttonDown = false;
    int focusReturns = 0;
    std::unique_ptr<NotchPanelController> controller;
};

}  // namespace corvalume::testing
