/*
 * Builds the tray menu and carries out its small commands, leaving captures, history, login and
 * quitting to the callbacks in commands_. The preferences are the only record of the switches: a
 * toggle writes there, and menuNeedsUpdate() copies the stored values into the menu each time it
 * is about to show. shortcutsRegistered() decides whether the desktop has to bind the keys, which
 * shows a notice once and changes what showInstructions() says from then on.
 */
#include "StatusMenuController.h"

#include "core/Preferences.h"
#include "delivery/SaveLocationStore.h"
#include "platform/AlertPresenter.h"
#include "platform/Bookmarks.h"
#include "platform/DesktopShortcuts.h"
#include "platform/LoginItemService.h"
#include "platform/Platform.h"
#include "platform/ScreenCaptureService.h"
#include "platform/StatusItem.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>

namespace quorvel {

StatusMenuController::StatusMenuController(Platform& platform, SaveLocationStore& saveLocation, Commands commands)
    : platform_(platform), saveLocation_(saveLocation), commands_(std::move(commands))
{
}

StatusMenuController::~StatusMenuController() = default;

QMenu* StatusMenuController::buildMenu()
{
    // Building again deletes the earlier menu with its actions, so the item pointers are valid
    // only because they are all assigned anew below.
    menu_ = std::make_unique<QMenu>();
    QMenu* menu = menu_.get();
    connect(menu, &QMenu::aboutToShow, this, &StatusMenuController::menuNeedsUpdate);

    // Adds one entry and returns its action for those that need refreshing later. A callback left
    // empty gives an entry that does nothing when chosen, rather than a call that throws.
    auto add = [&](const QString& title, std::function<void()> action, const QString& shortcut = {}) {
        QAction* item = menu->addAction(title);
        connect(item, &QAction::triggered, this, [action = std::move(action)] {
            if (action)
                action();
        });
        if (!shortcut.isEmpty())
            item->setShortcut(QKeySequence(shortcut));
        return item;
    };
    // Binds a member function to this controller, so that its own commands fit the same parameter
    // as the callbacks from outside.
    auto own = [this](void (StatusMenuController::*member)()) { return [this, member] { (this->*member)(); }; };
    auto checkable = [](QAction* item) {
        item->setCheckable(true);
        return item;
    };

    add(QStringLiteral("Capture Area"), commands_.captureRegion, QStringLiteral("Ctrl+Shift+1"));
    add(QStringLiteral("Capture Window"), commands_.captureWindow, QStringLiteral("Ctrl+Shift+2"));
    add(QStringLiteral("Capture Full Screen"), commands_.captureFullScreen, QStringLiteral("Ctrl+Shift+3"));
    add(QStringLiteral("Capture Scrolling"), commands_.captureScrolling, QStringLiteral("Ctrl+Shift+4"));
    add(QStringLiteral("Full Screen After 5 Seconds"), commands_.captureFullScreenDelayed);
    menu->addSeparator();
    clipboardItem_ = checkable(add(QStringLiteral("Clipboard Only (No File)"), own(&StatusMenuController::toggleClipboard)));
    alsoCopyItem_ = checkable(add(QStringLiteral("Also Copy to Clipboard (Ctrl+V)"), own(&StatusMenuController::toggleAlsoCopy)));
    openAfterItem_ = checkable(add(QStringLiteral("Open After Saving"), own(&StatusMenuController::toggleOpenAfter)));
    shadowItem_ = checkable(add(QStringLiteral("Shadow on Window Captures"), own(&StatusMenuController::toggleShadow)));
    menu->addSeparator();
    folderItem_ = add(QStringLiteral("Save To\u2026"), own(&StatusMenuController::chooseFolder));
    add(QStringLiteral("Show Captures Folder in File Manager"), own(&StatusMenuController::revealFolder));
    add(QStringLiteral("Recent Captures\u2026"), commands_.showHistory);
    menu->addSeparator();
    // Qt flips a checkable entry's mark on the click itself, whatever the command then achieves.
    // If registering fails, the mark is put right when the menu next opens and the real status is
    // read.
    loginItem_ = checkable(add(QStringLiteral("Launch at Login"), commands_.toggleLaunchAtLogin));
    add(QStringLiteral("Instructions"), own(&StatusMenuController::showInstructions));
    add(QStringLiteral("About Quorvel"), own(&StatusMenuController::showAbout));
    menu->addSeparator();
    add(QStringLiteral("Quit Quorvel"), commands_.quit, QStringLiteral("Ctrl+Q"));
    return menu;
}

// Needs buildMenu() to have run, as the item pointers are null until then.
void StatusMenuController::menuNeedsUpdate()
{
    const UserDefaults& defaults = platform_.defaults;
    const bool clipboardOnly = defaults.get(Preferences::copyToClipboard);
    clipboardItem_->setChecked(clipboardOnly);
    alsoCopyItem_->setChecked(defaults.get(Preferences::alsoCopyToClipboard));
    // With the clipboard as the only target there is no file to copy as well or to open, so both
    // entries are greyed out. Their marks still show the stored choices, which apply again once
    // the mode is switched off.
    alsoCopyItem_->setEnabled(!clipboardOnly);
    openAfterItem_->setChecked(defaults.get(Preferences::openAfterCapture));
    openAfterItem_->setEnabled(!clipboardOnly);
    shadowItem_->setChecked(defaults.get(Preferences::windowShadow));
    const auto folder = saveLocation_.currentFolder();
    // Only the last part of the path is shown: a folder /data/Pictures/Shots gives "Save To:
    // Shots" and an ellipsis.
    const QString name = folder ? QFileInfo(*folder).fileName() : QStringLiteral("not set");
    folderItem_->setText(QStringLiteral("Save To: ") + name + QStringLiteral("\u2026"));
    loginItem_->setChecked(platform_.loginItem.status() == LoginItemStatus::enabled);
}

namespace {
void flip(UserDefaults& defaults, const BoolPreference& preference)
{
    defaults.set(preference, !defaults.get(preference));
}
} // namespace

// The toggles leave the menu's items alone, so they also work before a menu is built.
void StatusMenuController::toggleClipboard() { flip(platform_.defaults, Preferences::copyToClipboard); }
void StatusMenuController::toggleAlsoCopy() { flip(platform_.defaults, Preferences::alsoCopyToClipboard); }
void StatusMenuController::toggleOpenAfter() { flip(platform_.defaults, Preferences::openAfterCapture); }
void StatusMenuController::toggleShadow() { flip(platform_.defaults, Preferences::windowShadow); }

void StatusMenuController::chooseFolder()
{
    saveLocation_.promptForFolder();
}

void StatusMenuController::revealFolder()
{
    // With no folder set the person is asked for one first; turning that down ends the command
    // without an alert.
    if (!saveLocation_.currentFolder() && !saveLocation_.promptForFolder())
        return;
    // Read again, because the prompt above may have just set it.
    if (const auto folder = saveLocation_.currentFolder()) {
        // Access stays open while the file manager is being asked, and is given back in the
        // callback, whether or not the folder could be shown.
        if (platform_.bookmarks.startAccessing(*folder)) {
            // The callback may come after this controller is gone, so it takes the platform and
            // its own copy of the folder instead of this. The platform has to outlive it.
            Platform& platform = platform_;
            platform_.workspace.revealInFileViewer(*folder, [&platform, shown = *folder](const Status& revealed) {
                platform.bookmarks.stopAccessing(shown);
                if (!revealed)
                    showAlert(platform.workspace, platform.alerts, QStringLiteral("Could Not Show the Captures Folder"),
                              QString::fromStdString(revealed.error().description));
            });
            return;
        }
    }
    // Reached when there is still no folder after the prompt, or when access to it was not
    // granted.
    alert(QStringLiteral("Could Not Access the Save Folder"),
          QStringLiteral("Use \"Save To\u2026\" to choose the folder again."));
}

QString StatusMenuController::instructionsText(bool desktopShortcuts)
{
    QStringList lines = {
        QStringLiteral("Global shortcuts:"),
        QStringLiteral("Ctrl+Shift+1 \u2014 capture an area (drag with the mouse)"),
        QStringLiteral("Ctrl+Shift+2 \u2014 capture a window (click the window)"),
        QStringLiteral("Ctrl+Shift+3 \u2014 capture the full screen"),
        QStringLiteral("Ctrl+Shift+4 \u2014 scrolling capture (select just the visible"),
        QStringLiteral("part, release, then scroll through the content"),
        QStringLiteral("with the mouse wheel and click Done \u2014 you get"),
        QStringLiteral("one tall image; Ctrl+Shift+4 again also finishes it)"),
        QString(),
        QStringLiteral("While selecting: Esc cancels the capture."),
        QString(),
        QStringLiteral("On X11 no permission is needed: Quorvel can"),
        QStringLiteral("capture from the start. Shortcuts held by another"),
        QStringLiteral("program stay inert; rebind them in your desktop's settings."),
    };
    if (desktopShortcuts) {
        // Only the heading and the closing X11 paragraph differ between the two texts. The last
        // three lines are that paragraph, so a line added to or taken from it must change the 3 as
        // well; the blank line before it stays as the gap above the Wayland text.
        lines.replace(0, QStringLiteral("Shortcuts, once bound in your desktop's settings:"));
        lines.erase(lines.end() - 3, lines.end());
        // Passing true leaves out the paragraph about the missing tray, which belongs to the
        // notice alone.
        lines << desktopShortcutsText(true).split(QLatin1Char('\n'));
    }
    return lines.join(QLatin1Char('\n'));
}

QString StatusMenuController::desktopShortcutsText(bool trayShown)
{
    QStringList lines = {
        QStringLiteral("On Wayland a program cannot hold system-wide shortcuts."),
        QStringLiteral("Bind the keys in your desktop's keyboard settings to"),
        QStringLiteral("these commands, which hand the capture to Quorvel:"),
        QStringLiteral("Ctrl+Shift+1 \u2014 quorvel area"),
        QStringLiteral("Ctrl+Shift+2 \u2014 quorvel window"),
        QStringLiteral("Ctrl+Shift+3 \u2014 quorvel full"),
        QStringLiteral("Ctrl+Shift+4 \u2014 quorvel scroll"),
        QStringLiteral("(in sway: bindsym Ctrl+Shift+3 exec quorvel full)"),
    };
    // A blank line and two more follow the eight above, so the person knows the program runs on
    // and how to reach it without an icon.
    if (!trayShown)
        lines << QString() << QStringLiteral("No tray shows Quorvel's icon here. Quorvel keeps running:")
              << QStringLiteral("use the shortcuts, or \"quorvel history\" for Recent Captures.");
    return lines.join(QLatin1Char('\n'));
}

void StatusMenuController::showInstructions()
{
    // The second button is offered only if the keys are the desktop's to bind, a callback can add
    // them and the desktop's settings take them. Otherwise the same text comes in a plain alert.
    if (!desktopShortcuts_ || !commands_.addDesktopShortcuts || !platform_.desktopShortcuts.available()) {
        alert(QStringLiteral("Instructions"), instructionsText(desktopShortcuts_));
        return;
    }
    platform_.workspace.activateSelf();
    const Alert instructions{QStringLiteral("Instructions"), instructionsText(true),
                             {QStringLiteral("OK"), QStringLiteral("Add Shortcuts")}};
    // Buttons answer in the order they are listed, so "Add Shortcuts", the second, is one above
    // the first button's value.
    if (platform_.alerts.runModal(instructions) == ModalResponse::alertFirstButtonReturn + 1)
        commands_.addDesktopShortcuts();
}

void StatusMenuController::shortcutsRegistered(std::size_t accepted)
{
    // One accepted shortcut is enough to show that the program can hold keys. None accepted does
    // not prove the opposite, as other programs may hold all of them, so the platform's own
    // capability has to be missing too.
    desktopShortcuts_ = accepted == 0 && !platform_.capture.capabilities().globalHotKeys;
    if (desktopShortcuts_)
        explainDesktopShortcutsOnce();
}

void StatusMenuController::explainDesktopShortcutsOnce()
{
    if (platform_.defaults.get(Preferences::didExplainDesktopShortcuts))
        return;
    // Stored before the alert is shown, so the notice is not repeated if the program ends while it
    // is open.
    platform_.defaults.set(Preferences::didExplainDesktopShortcuts, true);
    const bool trayShown = platform_.statusItem.hostAvailable();
    if (!trayShown) // said here, so not again on its own
        platform_.defaults.set(Preferences::didExplainMissingTray, true);
    alert(QStringLiteral("Shortcuts on This Desktop"), desktopShortcutsText(trayShown));
}

void StatusMenuController::showAbout()
{
    alert(QStringLiteral("Quorvel 2.1"),
          QStringLiteral("A screenshot tool that lives in your tray.\nBuilt on Qt, for X11 and Wayland desktops."));
}

void StatusMenuController::alert(const QString& title, const QString& text)
{
    showAlert(platform_.workspace, platform_.alerts, title, text);
}

} // namespace quorvel
