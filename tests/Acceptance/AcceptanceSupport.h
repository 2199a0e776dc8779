#pragma once

#include "ApplicationDriving.h"

#include "Models/CaptureShortcut.h"
#include "Platform/AccessibilitySession.h"
#include "Platform/Linux/AtspiAccessibilityClient.h"

#include <QRect>
#include <QRegularExpression>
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

// Drags the file a drag source (tests/fixtures/DragSourceApp.cpp) shows: the left button goes down on it, and
// the pointer moves only once the source has begun its drag (it then owns the drag-and-drop selection), then
// goes to `to` in `steps` moves. A hand moves once the file comes along; a Qt source that begins its drag
// with the pointer already at the target announces the drag there, then leaves that target for the places
// of the moves it has still to read. The button stays down.
bool dragFile(const Peer& source, QPoint to, int steps);
// Moves the dragging pointer a few pixels on from `to`, where dragFile() left it, so that the target hears of
// the pointer once more, where it now is over what the target shows: a Qt source tells the target of no place
// within two pixels of the one where the drag entered it, until the target answers.
bool moveDragOn(QPoint to);

// How many lines of `phase` the card's geometry trace at `trace` holds.
int countPhase(const QString& trace, const QString& phase);

// Every named element on screen in every window an application shows (the panel, a popover beside
// it, a dialog, a tooltip), with its text, as another client reads them over AT-SPI.
struct Element {
    AccessibleRef ref;
    QString name;
    QRectF frame;
};
class ApplicationAccessibility {
public:
    explicit ApplicationAccessibility(qint64 pid);

    std::vector<Element> elements();
    // The text of the first element on screen named `name`, read once per session.
    std::optional<QString> textOf(const QString& name);

private:
    std::vector<AccessibleRef> windows();

    qint64 m_pid;
    AtspiAccessibilityClient m_client;
    std::unique_ptr<AccessibilitySession> m_session;
};

std::vector<desktop::AccessibleItem> itemsOf(const std::vector<Element>& elements);
// Waits until some window of the application shows an element whose name matches `pattern`; all of
// them, in the order of the walk.
std::vector<desktop::AccessibleItem> waitForMatching(qint64 pid, const QRegularExpression& pattern,
                                                     qsizetype count = 1);
// The same, once they are at rest, as a user sees them before clicking one: each where it was on the read
// before (a panel that springs to another page moves its elements while it springs).
std::vector<desktop::AccessibleItem> waitForMatchingAtRest(qint64 pid, const QRegularExpression& pattern,
                                                           qsizetype count = 1);
std::optional<desktop::AccessibleItem> waitForNamed(qint64 pid, const QString& name);
// Waits for the element named `name` to show at rest and clicks its centre; false when it does not.
bool clickNamed(qint64 pid, const QString& name);

// A shelf thumbnail is named after its application and the time of the shot.
inline const QRegularExpression thumbnailName{QStringLiteral("^.+, captured .+$")};

class AcceptanceFixture : public ::testing::Test {
protected:
    void SetUp() override;

    QString preferencesPath() const;
    void writePreferences(const QByteArray& json);

    // Starts the application and waits until it holds `key` and shows its panel.
    std::unique_ptr<desktop::PeerProcess> startApp(const CaptureShortcut& key = CaptureShortcut::defaultShortcut());

    // Saves the screen as acceptance/NN-name.png in the build folder.
    static void saveStep(int step, const QString& name);
    // Clicks the collapsed strip and waits for the shelf page's header.
    static std::vector<desktop::AccessibleItem> expandPanel(qint64 pid);
    // Captures `peer` with the hot key and waits until the shot has landed on the shelf as its
    // `shelfCount`th.
    void captureOntoShelf(const Peer& peer, qint64 appPid, int shelfCount);

    // Environment entries of the application beyond the test's own.
    QStringList appEnvironment;

    QTemporaryDir config;
    QString trace;
};

}  // namespace corvalume::acceptance
