/*
 * Asks the user for a folder or a save path through a modal Qt file dialog and returns the one
 * chosen path, or nothing when the dialog was dismissed. Each call builds its dialog afresh from
 * the options, so no state carries over from one call to the next.
 */
#include "QtPanels.h"

#include <QDir>
#include <QFileDialog>

namespace quorvel {

std::optional<QString> QtPanels::chooseFolder(const FolderPanelOptions& options)
{
    QFileDialog dialog;
    dialog.setWindowTitle(options.message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, !options.canCreateDirectories);
    dialog.setLabelText(QFileDialog::Accept, options.prompt);
    dialog.setDirectory(options.directory.value_or(QDir::homePath()));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec() runs an event loop of its own, so queued calls and timers still fire while this
    // waits.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtPanels::chooseSaveFile(const SavePanelOptions& options)
{
    QFileDialog dialog;
    dialog.setWindowTitle(options.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!options.nameFilter.isEmpty())
        dialog.setNameFilter(options.nameFilter);
    if (!options.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(options.defaultSuffix);
    dialog.setDirectory(options.directory.value_or(QDir::homePath()));
    // Comes after the directory is set, as a bare file name is resolved against it.
    dialog.selectFile(options.proposedName);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace quorvel
