#pragma once

#include "ApplicationDriving.h"

#include "Models/CaptureShortcut.h"

#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// What the acceptance suites share: the application started as a user starts it, with a settings folder
// and card trace of the test's own, and the peer applications it captures.
namespace corvalume::acceptance {

// A peer application with its window, activated.
struct Peer {
    std::unique_ptr<desktop::PeerProcess> process;
    quint32 window = 0;
    QRect frame;  // on the root
};
// `program` in the Adwaita theme, once its window is mapped and active.
std::optional<Peer> startPeer(const QString& program, const QStringList& arguments);
std::optional<Peer> startWidgetFactory();
// The fixture application with its window titled `title`.
std::optional<Peer> startFixture(const QString& title);

// How many lines of `phase` the card's geometry trace at `trace` holds.
int countPhase(const QString& trace, const QString& phase);

class AcceptanceFixture : public ::testing::Test {
protected:
    void SetUp() override;

    QString preferencesPath() const;
    void writePreferences(const QByteArray& json);

    // Starts the application and waits until it holds `key` and shows its panel.
    std::unique_ptr<desktop::PeerProcess> startApp(const CaptureShortcut& key = CaptureShortcut::defaultShortcut());

    // Environment entries of the application beyond the test's own.
    QStringList appEnvironment;

    QTemporaryDir config;
    QString trace;
};

}  // namespace corvalume::acceptance
