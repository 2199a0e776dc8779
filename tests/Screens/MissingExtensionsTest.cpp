// X servers without the extensions some features need, each in a desktop of its own (see the screens
// entries in tests/CMakeLists.txt). Without RECORD the running application shows the both-Shift chord as
// unavailable, and why, on its settings page. Without XTest (nothing can then press a key
// or click for the test, so the real backends are driven in this process) assisted paste says that the
// display lacks XTest instead of asking for Accessibility, which is on.
#include "AcceptanceSupport.h"
#include "AccessibleTree.h"
#include "DesktopSupport.h"
#include "Fakes/FakeAccessibilityGraph.h"
#include "Fakes/FakePrivacyControls.h"

#include "Models/CaptureResult.h"
#include "Platform/Linux/QtClipboardPasteboard.h"
#include "Platform/Linux/XRecordInputMonitor.h"
#include "Platform/Linux/XcbAssistedPasteEnvironment.h"
#include "Platform/Linux/XcbConnection.h"
#include "Services/AssistedPasteService.h"
#include "Support/QtScheduler.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include <xcb/xcb.h>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace missingextensions {

bool serverOffers(const char* extension)
{
    XcbConnection x;
    xcb_connection_t* c = x.get();
    XcbReply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
        c, xcb_query_extension(c, uint16_t(std::strlen(extension)), extension), nullptr));
    return reply && reply->present;
}

const QString noRecord = u"The X server cannot report keys system-wide (it has no RECORD extension)."_s;

class MissingExtensions : public AcceptanceFixture {};

}  // namespace missingextensions

using namespace missingextensions;

// Run without RECORD (which Xvfb leaves out together with XTest, so nothing can click: the test works the
// page as a screen reader does, through its accessibility actions): the switch shows the chord off and
// disabled, and says why, while the preference keeps its value.
TEST_F(MissingExtensions, WithoutRecordTheChordShowsUnavailableAndWhy)
{
    ASSERT_FALSE(serverOffers("RECORD"));
    XRecordInputMonitor monitor;
    EXPECT_EQ(monitor.unavailableReason(), noRecord);

    writePreferences(R"({"autoCollapseEnabled": false, "bothShiftEnabled": true})");
    appEnvironment << u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"_s;
    const auto app = startApp();
    ASSERT_TRUE(app);
    AccessibleTree tree(app->pid());
    const QString pushButton = u"push button"_s, press = u"Press"_s;
    for (const QString& button : {u"Open Corvalume"_s, u"Corvalume settings"_s}) {
        const std::optional<AccessibleNode> node = tree.waitForShowing(pushButton, button);
        ASSERT_TRUE(node) << "no button " << button.toStdString();
        ASSERT_TRUE(tree.doAction(*node, press)) << button.toStdString();
    }
    const QString note = u"Unavailable on this display. "_s + noRecord;
    const std::optional<AccessibleNode> toggle = tree.waitFor([&](const AccessibleNode& node) {
        return node.role == u"check box"_s && node.name == u"Shift + Shift to capture"_s && node.isShowing();
    });
    ASSERT_TRUE(toggle) << "the settings page did not open";
    EXPECT_FALSE(toggle->has(atspi::StateChecked)) << "the switch shows the chord on";
    EXPECT_FALSE(toggle->has(atspi::StateEnabled)) << "the switch can be turned on";
    EXPECT_EQ(toggle->description, note);
    EXPECT_TRUE(tree.waitForShowing(u"label"_s, note)) << "the page does not say why";
    saveStep(1, u"without-record-settings"_s);

    QFile file(preferencesPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value(u"bothShiftEnabled"_s), QJsonValue(true));
}

// Run without XTest: the real environment tells why it cannot paste, and a copy's notice says it.
TEST(MissingExtensionsInProcess, WithoutXTestAssistedPasteNamesIt)
{
    ASSERT_FALSE(serverOffers("XTEST"));
    QtScheduler scheduler;
    QtClipboardPasteboard clipboard;
    FakePrivacyControls privacy;
    privacy.accessibility = true;
    FakeAccessibilityGraph accessibility;
    XcbAssistedPasteEnvironment environment(clipboard, privacy, scheduler, accessibility);
    EXPECT_FALSE(environment.isAccessibilityTrusted());
    EXPECT_EQ(environment.inputUnavailableReason(), u"The X server does not offer XTest, which pasting needs."_s);

    AssistedPasteService service(environment, scheduler);
    std::vector<QString> said;
    service.onResult = [&said](const AssistedPasteResult& result) { said.push_back(result.message()); };
    CaptureResult capture;
    EXPECT_FALSE(service.arm(capture, std::nullopt, clipboard));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !said.empty(); }, bound::ms(bound::reaction)));
    EXPECT_EQ(said.front(), u"Paste assistance is unavailable. The X server does not offer XTest, which pasting "
                            u"needs. The rich shot is still on the clipboard."_s);
}
