// Where an export goes and how it is shown: Qt's folder dialog answering without blocking, and the file
// manager asked over the session bus, with opening the folder when none answers.
#include "DesktopSupport.h"
#include "FakeFileManager.h"
#include "Platform/Linux/FreedesktopFileRevealer.h"
#include "Platform/Linux/QtFolderChooser.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;
namespace bound = corvalume::desktop::bound;

namespace {

const FolderChooser::Request exportRequest{u"Export Corvalume"_s,
                                           u"Choose a folder for the screenshot, text, and accessibility tree."_s,
                                           u"Export here"_s};

// Returns the visible top-level dialog titled as the export request, or null; a dialog that is
// hidden, or already deleted, is not found, so the tests can poll this until the chooser's dialog
// shows or goes.
QDialog* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()
            && dialog->windowTitle() == exportRequest.title)
            return dialog;
    }
    return nullptr;
}

// What the chooser's callback reported: `answered` tells a call with no folder (nullopt) apart
// from no call at all.
struct Answer {
    bool answered = false;
    std::optional<QUrl> folder;
};

TEST(FolderChooser, AnswersWithTheChosenFolderWithoutBlocking)
{
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    QtFolderChooser chooser;
    Answer answer;
    // The callback fails the test if it runs a second time.
    chooser.choose(exportRequest, [&](std::optional<QUrl> folder) {
        EXPECT_FALSE(answer.answered) << "answered once";
        answer = {true, folder};
    });
    // `choose` returns before the callback runs; the answer comes later, from the event loop.
    EXPECT_FALSE(answer.answered) << "never inside the call";

    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, bound::ms(bound::reaction)));
    // A QPointer becomes null once the chooser deletes the dialog, which the last check of this
    // test waits for instead of touching a deleted widget.
    QPointer<QDialog> dialog = openDialog();
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::any_of(labels, [](QLabel* label) { return label->text() == exportRequest.message; }));
    auto* files = dialog->findChild<QFileDialog*>();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->labelText(QFileDialog::Accept), exportRequest.prompt);
    EXPECT_EQ(files->fileMode(), QFileDialog::Directory);

    files->setDirectory(target.path());
    files->selectUrl(QUrl::fromLocalFile(target.path()));
    static_cast<QDialog*>(files)->accept();  // as the prompt button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.answered; }, bound::ms(bound::reaction)));
    ASSERT_TRUE(answer.folder);
    EXPECT_EQ(answer.folder->toLocalFile(), target.path());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, bound::ms(bound::reaction)))
        << "the dialog goes once answered";
}

TEST(FolderChooser, ClosingTheDialogAnswersNothing)
{
    QtFolderChooser chooser;
    Answer answer;
    chooser.choose(exportRequest, [&](std::optional<QUrl> folder) { answer = {true, folder}; });
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, bound::ms(bound::reaction)));
    // Rejecting, as closing the dialog does, still answers, but with no folder.
    openDialog()->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.answered; }, bound::ms(bound::reaction)));
    EXPECT_FALSE(answer.folder);

    // A dialog still open when the chooser goes is closed without an answer.
    answer = {};
    {
        QtFolderChooser shortLived;
        shortLived.choose(exportRequest, [&](std::optional<QUrl> folder) { answer = {true, folder}; });
        ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, bound::ms(bound::reaction)));
    }
    // Destroying `shortLived` at the end of the block closed its dialog at once, before any
    // further event processing.
    EXPECT_EQ(openDialog(), nullptr);
    // Runs anything queued, so that a late answer from the destroyed chooser would show in the
    // next check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.answered);
}

// The file manager, or the lack of one, is the test's own: on a bus of its own, which starts none of the
// machine's installed services.
TEST(FileRevealer, AsksTheFileManagerToShowTheFolder)
{
    desktop::PrivateBus privateBus;
    ASSERT_FALSE(privateBus.address().isEmpty());
    QDBusConnection bus = privateBus.connection();
    ASSERT_TRUE(bus.isConnected());
    desktop::FakeFileManager service(bus);
    ASSERT_TRUE(service.registered());

    QList<QUrl> opened;
    FreedesktopFileRevealer revealer(bus, [&](const QUrl& folder) {
        opened << folder;
        return true;
    });
    // The space in the path reaches the file manager percent-encoded, as the expected URI below
    // shows.
    const QUrl folder = QUrl::fromLocalFile(u"/tmp/Exports/Corvalume-2026 shot"_s);
    int failures = 0;
    revealer.reveal(folder, [&] { ++failures; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !service.shown.isEmpty(); }, bound::ms(bound::reaction)));
    EXPECT_EQ(service.shown, QList<QStringList>{QStringList{u"file:///tmp/Exports/Corvalume-2026%20shot"_s}});
    // One entry per ShowItems call; the revealer passes an empty startup id.
    EXPECT_EQ(service.startupIds, QStringList{QString()});
    // The fallback opener runs only when no file manager answers, so it stays untouched here.
    EXPECT_TRUE(opened.isEmpty());
    // Delivers any queued reply first, so that a failure reported late would still be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(failures, 0);
}

TEST(FileRevealer, OpensTheFolderWhenNoFileManagerAnswersAndFailsWithoutEither)
{
    desktop::PrivateBus privateBus;
    QDBusConnection bus = privateBus.connection();
    ASSERT_TRUE(bus.isConnected());
    // The private bus must not be able to start a file manager, or the revealer would reach one
    // and the fallback would never be exercised.
    ASSERT_FALSE(bus.interface()->activatableServiceNames().value().contains(desktop::FakeFileManager::serviceName))
        << "a file manager could be started";

    const QUrl folder = QUrl::fromLocalFile(u"/tmp/Exports"_s);
    // Four cases, opener succeeding or failing against a connected or unconnected bus: the opener
    // is called once with the folder each time, and the failure callback runs once only when the
    // opener also fails.
    for (const bool canOpen : {true, false}) {
        SCOPED_TRACE(canOpen ? "a handler for folders" : "nothing for folders either");
        for (const bool connected : {true, false}) {
            SCOPED_TRACE(connected ? "a session bus" : "no session bus");
            QList<QUrl> opened;
            int failures = 0;
            // A QDBusConnection looked up by a name never connected is not connected, which gives
            // the case of no session bus.
            FreedesktopFileRevealer revealer(connected ? bus : QDBusConnection(u"not connected"_s),
                                             [&](const QUrl& f) {
                                                 opened << f;
                                                 return canOpen;
                                             });
            revealer.reveal(folder, [&] { ++failures; });
            // Polls rather than checks at once: on the connected bus the fallback comes only after
            // the call to the file manager has failed.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, bound::ms(bound::reaction)));
            EXPECT_EQ(opened, QList<QUrl>{folder});
            EXPECT_EQ(failures, canOpen ? 0 : 1);
        }
    }
}

}  // namespace

