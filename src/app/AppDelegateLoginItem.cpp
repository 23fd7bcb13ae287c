/*
 * Offers and switches launching at login, asking the platform's login item service for the state
 * each time and keeping no copy of it.
 */
#include "AppDelegate.h"

#include "platform/Alerts.h"
#include "platform/LoginItemService.h"
#include "platform/Workspace.h"

namespace quorvel {

void AppDelegate::askLaunchAtLogin()
{
    platform_.workspace.activateSelf();
    const Alert question{
        QStringLiteral("Launch Quorvel at Login?"),
        QStringLiteral("Quorvel can start automatically when you log in, so the capture shortcuts are always ready. "
                       "You can change this anytime from the menu."),
        {QStringLiteral("Launch at Login"), QStringLiteral("Not Now")}};
    // Anything but the first button, "Launch at Login", changes nothing.
    if (platform_.alerts.runModal(question) == ModalResponse::alertFirstButtonReturn)
        (void)platform_.loginItem.registerItem(); // a failure shows as the menu's check mark staying off
}

void AppDelegate::toggleLaunchAtLogin()
{
    LoginItemService& item = platform_.loginItem;
    // Every status other than enabled leads to registering, so a state in between is tried again
    // and not switched off.
    const Status result = item.status() == LoginItemStatus::enabled ? item.unregisterItem() : item.registerItem();
    if (!result)
        runAlert(QStringLiteral("Could Not Change Launch at Login"), QString::fromStdString(result.error().description));
}

} // namespace quorvel
