#include "app/AppDelegate.h"

#include "platform/Workspace.h"

#include <QDir>

namespace quorvel {

// Until the history window exists, the command shows the history folder itself.
void AppDelegate::showHistory()
{
    if (!history_) {
        runAlert(QStringLiteral("History Unavailable"), QStringLiteral("Quorvel could not open its own storage folder."));
        return;
    }
    QDir().mkpath(history_->directory());
    platform_.workspace.openFile(history_->directory());
}

} // namespace quorvel
