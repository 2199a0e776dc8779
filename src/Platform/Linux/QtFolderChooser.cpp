/*
 * Shows a dialog holding a label with the request's message above Qt's own file dialog embedded as
 * a widget, and hands the chosen folder, or none, to `done` once. Open dialogs are tracked through
 * guarded pointers, so the destructor deletes those still alive without running their `done`.
 */
#include "Platform/Linux/QtFolderChooser.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace corvalume {

QtFolderChooser::~QtFolderChooser()
{
    for (const QPointer<QDialog>& dialog : m_open) {
        if (dialog) {
            // Disconnected before deleting, so `done` never runs while the chooser itself is going
            // away.
            QObject::disconnect(dialog, &QDialog::finished, nullptr, nullptr);
            delete dialog.data();
        }
    }
}

void QtFolderChooser::choose(const Request& request, Done done)
{
    // Prunes dialogs already deleted on close, so the list holds only live ones.
    std::erase_if(m_open, [](const QPointer<QDialog>& dialog) { return dialog.isNull(); });

    auto* dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(request.title);

    auto* message = new QLabel(request.message, dialog);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);

    // The file dialog lives inside ours as a plain widget.
    auto* files = new QFileDialog(dialog);
    // Without this flag the file dialog would open as its own window instead of sitting in the
    // layout.
    files->setWindowFlags(Qt::Widget);
    files->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    files->setFileMode(QFileDialog::Directory);
    files->setAcceptMode(QFileDialog::AcceptOpen);
    files->setLabelText(QFileDialog::Accept, request.prompt);
    files->setDirectory(QDir::homePath());

    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(message);
    layout->addWidget(files);

    // Accepting or cancelling in the file dialog finishes the outer dialog with that same result.
    QObject::connect(files, &QFileDialog::finished, dialog, &QDialog::done);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [files, done = std::move(done), reported = false](int result) mutable {
                         // `done` runs at most once, even if `finished` is emitted again.
                         if (std::exchange(reported, true))
                             return;
                         std::optional<QUrl> folder;
                         // Cancelling, or accepting with nothing selected, leaves `folder` empty.
                         if (const QList<QUrl> chosen = files->selectedUrls();
                             result == QDialog::Accepted && !chosen.isEmpty())
                             folder = chosen.first();
                         done(folder);
                     });

    m_open.emplace_back(dialog);
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace corvalume
