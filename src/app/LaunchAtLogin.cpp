/*
 * Turns starting at login on or off through the login item service. shouldAsk() settles at
 * start-up whether the question is due and uses it up, ask() puts it and registers the item on a
 * yes, and toggle() switches from the present status. That status is read from the service when
 * needed, so no copy of it is kept here.
 */
#include "LaunchAtLogin.h"

#include "platform/AlertPresenter.h"
#include "platform/LoginItemService.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

namespace quorvel {

bool LaunchAtLogin::shouldAsk()
{
    UserDefaults& defaults = platform_.defaults;
    if (defaults.get(Preferences::didAskLaunchAtLogin))
        return false;
    // Stored before the question is put, and also where the item turns out to be enabled, so a
    // second call returns false.
    defaults.set(Preferences::didAskLaunchAtLogin, true);
    return platform_.loginItem.status() != LoginItemStatus::enabled;
}

void LaunchAtLogin::ask()
{
    platform_.workspace.activateSelf();
    const Alert question{
        QStringLiteral("Launch Quorvel at Login?"),
        QStringLiteral("Quorvel can start automatically when you log in, so the capture shortcuts are always ready. "
                       "You can change this anytime from the menu."),
        {QStringLiteral("Launch at Login"), QStringLiteral("Not Now")}};
    if (platform_.alerts.runModal(question) == ModalResponse::alertFirstButtonReturn)
        (void)platform_.loginItem.registerItem(); // a failure shows as the menu's check mark staying off
}

void LaunchAtLogin::toggle()
{
    LoginItemService& item = platform_.loginItem;
    // A status other than enabled counts as off, so the switch then registers.
    const Status result = item.status() == LoginItemStatus::enabled ? item.unregisterItem() : item.registerItem();
    if (!result)
        showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Change Launch at Login"),
                  QString::fromStdString(result.error().description));
}

} // namespace quorvel
