/*
 * Helps the user reach the program on a desktop without global hot keys or without a tray. For the
 * keys, claimOffer decides whether an offer is due, offerShortcuts asks, and addShortcuts has the
 * desktop's service add them in the background before report shows what became of each. For the
 * tray, a single alert lists the other ways in. Stored preferences keep the offer and the tray
 * notice from coming back.
 */
#include "DesktopReach.h"

#include "app/StatusMenuController.h"
#include "core/Preferences.h"
#include "platform/AlertPresenter.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/ScreenCaptureService.h"
#include "platform/StatusItem.h"
#include "platform/UserDefaults.h"

#include <QKeySequence>

#include <memory>

namespace quorvel {

namespace {
// NativeText spells the keys the way the platform shows them, for display and not for storing.
QString keysText(QKeyCombination keys)
{
    return QKeySequence(keys).toString(QKeySequence::NativeText);
}
} // namespace

// Checks and marks in one step: a true answer uses up the offer, so the caller should go on to
// make it.
bool DesktopReach::claimOffer(std::size_t acceptedHotKeys)
{
    UserDefaults& defaults = platform_.defaults;
    // One accepted hot key is enough to drop the offer, as is a platform that supports global hot
    // keys. Nothing is stored on this path, so a later call can still claim the offer.
    if (acceptedHotKeys > 0 || platform_.capture.capabilities().globalHotKeys
        || defaults.get(Preferences::didOfferDesktopShortcuts) || !platform_.desktopShortcuts.available())
        return false;
    // Stored before the question is shown, so "Not Now" counts as an answer and is not asked about
    // again.
    defaults.set(Preferences::didOfferDesktopShortcuts, true);
    defaults.set(Preferences::didExplainDesktopShortcuts, true);
    return true;
}

void DesktopReach::offerShortcuts()
{
    platform_.workspace.activateSelf();
    const Alert question{
        QStringLiteral("Add Quorvel's Shortcuts to the Desktop's Settings?"),
        QStringLiteral("This desktop lets no program hold system-wide shortcuts. Quorvel can add Ctrl+Shift+1 to "
                       "Ctrl+Shift+4 to %1, where they run its captures. Your own shortcuts stay as they are.")
            .arg(platform_.desktopShortcuts.settingsPlace()),
        {QStringLiteral("Add Shortcuts"), QStringLiteral("Not Now")}};
    if (platform_.alerts.runModal(question) == ModalResponse::alertFirstButtonReturn)
        addShortcuts();
}

void DesktopReach::addShortcuts()
{
    // A second request while one is running is dropped, so the service is not asked to add the
    // same shortcuts twice at once.
    if (adding_)
        return;
    adding_ = true;
    // Shared by the two callbacks below: the first fills it and the second reads it. It lives as
    // long as either does, even if this object is gone by then.
    auto outcome = std::make_shared<std::optional<Result<std::vector<DesktopShortcutOutcome>>>>();
    // The background part works on its own copy of the shortcuts and a reference to the service,
    // and never touches this object. The service has to outlive the work.
    platform_.mainQueue.runInBackground(
        [outcome, &service = platform_.desktopShortcuts, shortcuts = shortcuts_] { *outcome = service.add(shortcuts); },
        [this, alive = life_.watch(), outcome] {
            // Has to stay ahead of any use of a member, because this object may have been
            // destroyed while the work ran.
            if (!alive)
                return;
            adding_ = false;
            // The first star reaches the optional and the second its result, which the background
            // part has filled by now.
            report(**outcome);
        });
}

void DesktopReach::report(const Result<std::vector<DesktopShortcutOutcome>>& outcomes)
{
    // The request failed as a whole, so there are no outcomes to list; the alert gives the error
    // and the general text about desktop shortcuts.
    if (!outcomes) {
        showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Add the Shortcuts"),
                  QString::fromStdString(outcomes.error().description) + QStringLiteral("\n\n")
                      + StatusMenuController::desktopShortcutsText(true));
        return;
    }
    QStringList lines;
    bool anyAdded = false;
    // Outcomes and shortcuts are matched by position, so the service has to answer in the order it
    // was given. The double bound keeps a shorter or longer answer from reading past either list.
    for (std::size_t i = 0; i < outcomes->size() && i < shortcuts_.size(); ++i) {
        const QString keys = keysText(shortcuts_[i].keys);
        const QString command = QStringLiteral("quorvel ") + shortcuts_[i].arguments.join(QLatin1Char(' '));
        switch ((*outcomes)[i]) {
        case DesktopShortcutOutcome::added:
            anyAdded = true;
            lines << keys + QStringLiteral(" \u2014 ") + command;
            break;
        case DesktopShortcutOutcome::alreadyThere:
            lines << keys + QStringLiteral(" \u2014 ") + command + QStringLiteral(" (already there)");
            break;
        case DesktopShortcutOutcome::keysTaken:
            lines << keys + QStringLiteral(" is another shortcut of yours, left as it is: bind \"") + command
                         + QStringLiteral("\" to keys of your choice");
            break;
        // This line names no keys, only the command to bind.
        case DesktopShortcutOutcome::keysUnnamed:
            lines << QStringLiteral("Bind \"") + command + QStringLiteral("\" to keys of your choice");
            break;
        }
    }
    const QString place = platform_.desktopShortcuts.settingsPlace();
    // One new shortcut is enough for "Shortcuts Added". If all were there already the title says
    // none were added, while the lines still list them.
    showAlert(platform_.workspace, platform_.alerts,
              anyAdded ? QStringLiteral("Shortcuts Added") : QStringLiteral("No Shortcuts Added"),
              lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nChange or remove them in %1.").arg(place));
}

QString DesktopReach::missingTrayText()
{
    return QStringList{
        QStringLiteral("This desktop shows no tray, so Quorvel's icon and menu stay hidden. Quorvel keeps running; "
                       "reach it with:"),
        QStringLiteral("\u2022 its shortcuts, Ctrl+Shift+1 to Ctrl+Shift+4, where the desktop runs them"),
        QStringLiteral("\u2022 the command line: quorvel area, window, full, scroll, history, pin or text "
                       "(quorvel --help tells more)"),
        QStringLiteral("\u2022 Quorvel's actions in the desktop's list of applications: Capture Area, Capture "
                       "Window, Capture Full Screen, Capture Scrolling, Recent Captures"),
    }
        .join(QLatin1Char('\n'));
}

void DesktopReach::explainMissingTrayOnce()
{
    UserDefaults& defaults = platform_.defaults;
    // When a tray is present nothing is stored, so the notice can still appear on a later run
    // without one.
    if (defaults.get(Preferences::didExplainMissingTray) || platform_.statusItem.hostAvailable())
        return;
    defaults.set(Preferences::didExplainMissingTray, true);
    showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Quorvel Has No Tray Icon Here"),
              missingTrayText());
}

} // namespace quorvel
