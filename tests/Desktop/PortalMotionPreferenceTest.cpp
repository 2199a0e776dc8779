#include "Platform/Linux/PortalMotionPreference.h"
#include "WaitBounds.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;
namespace bound = corvalume::desktop::bound;

namespace {

const QString portalName = u"org.corvalume.test.DesktopPortal"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString settingsInterface = u"org.freedesktop.portal.Settings"_s;

// Stands in for the desktop portal's Settings interface, under a name of its own on the session bus.
class SettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public Q_SLOTS:
    // Like the portal's Read, the value comes wrapped in one variant more than it needs.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        ++reads;
        // Only this namespace and key get the configured value; any other pair gets a string,
        // which is not a boolean.
        if (nameSpace == u"org.gnome.desktop.interface"_s && key == u"enable-animations"_s)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(enableAnimations)));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(u"unknown"_s))));
    }

public:
    // A QVariant rather than a bool, so a test can hand out a value of the wrong type.
    QVariant enableAnimations = true;
    // Counts Read calls, both to prove the preference asks once and to tell when the answer has
    // gone out.
    int reads = 0;
};

void announce(QDBusConnection& bus, const QString& nameSpace, const QString& key, const QVariant& value)
{
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, u"SettingChanged"_s);
    // The value travels as a D-Bus variant, the signal's third argument.
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    // ASSERT inside a void helper only returns from announce; the test itself carries on.
    ASSERT_TRUE(bus.send(signal));
}

class PortalMotionPreferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(portalBus.isConnected());
        ASSERT_TRUE(portalBus.registerObject(portalPath, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus.registerService(portalName));
    }
    void TearDown() override
    {
        portalBus.unregisterService(portalName);
        portalBus.unregisterObject(portalPath);
        // Dropping the named connection lets the next test's connectToBus open a fresh one.
        QDBusConnection::disconnectFromBus(portalBus.name());
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    // The portal is another client of the bus, as the real one is.
    QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-portal"_s);
    SettingsPortal portal;
};

TEST_F(PortalMotionPreferenceTest, ReadsAndFollowsTheAnimationSetting)
{
    // Animations off on the desktop means reduceMotion should become true.
    portal.enableAnimations = false;
    PortalMotionPreference preference(bus, portalName);
    QSignalSpy changed(&preference, &MotionPreference::reduceMotionChanged);
    EXPECT_FALSE(preference.reduceMotion());  // nothing waits for the answer
    ASSERT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, bound::ms(bound::reaction)));
    EXPECT_EQ(portal.reads, 1);

    announce(portalBus, u"org.gnome.desktop.interface"_s, u"enable-animations"_s, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preference.reduceMotion(); }, bound::ms(bound::reaction)));
    announce(portalBus, u"org.gnome.desktop.interface"_s, u"gtk-theme"_s, false);         // another key
    announce(portalBus, u"org.gnome.desktop.interface"_s, u"enable-animations"_s, u"no"_s);  // not a boolean
    announce(portalBus, u"org.gnome.desktop.interface"_s, u"enable-animations"_s, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, bound::ms(bound::reaction)));
    // Three changes: false to true from the Read, back to false, then true again.
    EXPECT_EQ(changed.count(), 3);  // on, off, on: the ignored signals changed nothing
}

TEST_F(PortalMotionPreferenceTest, AnimationsStayOnWithoutAnAnswer)
{
    PortalMotionPreference noService(bus, u"org.corvalume.test.NobodyHere"_s);
    // No connection exists under this name, so this one is not connected.
    PortalMotionPreference noBus(QDBusConnection(u"not connected"_s), portalName);
    EXPECT_FALSE(noService.reduceMotion());
    EXPECT_FALSE(noBus.reduceMotion());

    portal.enableAnimations = QVariant(u"yes"_s);  // a setting of the wrong type
    PortalMotionPreference wrongType(bus, portalName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.reads == 1; }, bound::ms(bound::reaction)));
    // The Read has been answered; this lets the reply be handled before the value is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(wrongType.reduceMotion());
}

}  // namespace

#include "PortalMotionPreferenceTest.moc"
