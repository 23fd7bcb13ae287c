#include "app/AppDelegate.h"

namespace quorvel {

// No history store exists yet, so the command reports that it is unavailable.
void AppDelegate::showHistory()
{
    runAlert(QStringLiteral("History Unavailable"), QStringLiteral("Quorvel could not open its own storage folder."));
}

} // namespace quorvel
