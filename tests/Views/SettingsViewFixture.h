#pragma once

#include "Views/NotchViewFixture.h"

#include "Views/CaptureEmptyView.h"
#include "Views/ShortcutRecorderButton.h"
#include "Views/SettingsControls.h"
#include "Views/SettingsPageContent.h"
#include "Views/ShortcutSettingsView.h"

#include <QApplication>
#include <QKeyEvent>
#include <qpa/qwindowsysteminterface.h>

#include <memory>

namespace corvalume::testing {

// The settings page of a store on fakes, shown in a window of the panel's page size. The capture hot
// key "registers" through a hook that logs and answers as the test says.
class SettingsViewTest : public NotchViewTest {
protected:
    void SetUp() override { prepareStore(); }

    // A fresh store with the hooks below, for tests that run several cases.
    void prepareStore()
    {
        page.reset();
        window.reset();
        registrations.clear();
        log.clear();
        makeStore();
        store->onRegisterShortcut = [this](const CaptureShortcut& shortcut) {
            registrations << shortcut.displayString(nullptr) + (store->isRecordingShortcut() ? QStringLiteral(" while recording") : QString());
            return refuseRegistration ? RegistrationResult::failure(RegistrationResult::alreadyInUseStatus)
                                      : RegistrationResult::success();
        };
        store->onShortcutRecordingChanged = [this](bool on) { log << (on ? QStringLiteral("recording on") : QStringLiteral("recording off")); };
        store->refreshPermissions();
        store->showCaptureSettings();
    }

    void TearDown() override
    {
        page.reset();
        window.reset();
        // Nothing may keep the keyboard after a test.
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    }

    void showPage()
    {
        window = std::make_unique<QWidget>();
        window->resize(416, 380);
        page = std::make_unique<CaptureEmptyView>(*store, environment(), true, window.get());
        page->setGeometry(window->rect());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    ShortcutRecorderButton* recorder() const { return page->shortcutSection()->recorder(); }

    // A key press (and its release) as the X server delivers it, through the window like any key.
    void key(int qtKey, Qt::KeyboardModifiers modifiers, quint32 xKeycode, bool autoRepeat = false)
    {
        QWindow* target = window->windowHandle();
        QWindowSystemInterface::handleExtendedKeyEvent(target, QEvent::KeyPress, qtKey, modifiers, xKeycode, 0, 0,
                                                       QString(), autoRepeat);
        QWindowSystemInterface::handleExtendedKeyEvent(target, QEvent::KeyRelease, qtKey, modifiers, xKeycode, 0, 0,
                                                       QString(), autoRepeat);
        QWindowSystemInterface::flushWindowSystemEvents();
    }

    void startRecording()
    {
        click(recorder());
        ASSERT_TRUE(store->isRecordingShortcut());
        ASSERT_EQ(QWidget::keyboardGrabber(), recorder());
    }

    QString feedback() const
    {
        return child<SettingsControls::WrappingLabel>(*page, QStringLiteral("settings.shortcuts.feedback"))->text();
    }
    bool feedbackIsError() const
    {
        return child<SettingsControls::WrappingLabel>(*page, QStringLiteral("settings.shortcuts.feedback"))->colour()
            == SettingsPageContent::feedbackColour(true);
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<CaptureEmptyView> page;
    QStringList registrations;
    bool refuseRegistration = false;
};

}  // namespace corvalume::testing
