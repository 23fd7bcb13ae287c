/*
 * Builds the status menu, keeps its check marks current and carries out its settings, folder and
 * help commands. buildMenu connects the items to their methods and keeps pointers to those whose
 * look changes; menuNeedsUpdate uses these pointers, so the menu has to be built first. The
 * toggles write only to the stored settings, which are read again whenever the menu is about to
 * open.
 */
#include "AppDelegate.h"

#include "platform/Alerts.h"
#include "platform/Bookmarks.h"
#include "platform/LoginItemService.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>

namespace quorvel {

namespace {
// A setting that was never stored, or is stored as something other than a bool, counts as on.
bool boolOrTrue(const UserDefaults& defaults, const char* key)
{
    const auto value = defaults.object(key);
    if (!value)
        return true;
    if (const bool* b = std::get_if<bool>(&*value))
        return *b;
    return true;
}
} // namespace

bool AppDelegate::alsoCopyToClipboard() const { return boolOrTrue(platform_.defaults, "alsoCopyToClipboard"); }
bool AppDelegate::windowShadow() const { return boolOrTrue(platform_.defaults, "windowShadow"); }

QMenu* AppDelegate::buildMenu()
{
    // Assigning here destroys an earlier menu together with its actions, so every item pointer
    // kept below has to be set again in this function. The caller gets a plain pointer, and menu_
    // stays the owner.
    menu_ = std::make_unique<QMenu>();
    QMenu* menu = menu_.get();
    // Refreshes the items just before they are seen, which is why the toggles need not touch them.
    connect(menu, &QMenu::aboutToShow, this, &AppDelegate::menuNeedsUpdate);

    // The menu owns the action made here. Naming `this` as the receiver ends the connection when
    // the delegate is destroyed.
    auto add = [&](const QString& title, auto slot, const QString& shortcut = {}) {
        QAction* action = menu->addAction(title);
        connect(action, &QAction::triggered, this, slot);
        if (!shortcut.isEmpty())
            action->setShortcut(QKeySequence(shortcut));
        return action;
    };
    auto checkable = [](QAction* action) {
        action->setCheckable(true);
        return action;
    };

    add(QStringLiteral("Capture Area"), &AppDelegate::captureRegionFromMenu, QStringLiteral("Ctrl+Shift+1"));
    add(QStringLiteral("Capture Window"), &AppDelegate::captureWindowFromMenu, QStringLiteral("Ctrl+Shift+2"));
    add(QStringLiteral("Capture Full Screen"), &AppDelegate::captureFullScreenFromMenu, QStringLiteral("Ctrl+Shift+3"));
    add(QStringLiteral("Capture Scrolling"), &AppDelegate::captureScrollingFromMenu, QStringLiteral("Ctrl+Shift+4"));
    add(QStringLiteral("Full Screen After 5 Seconds"), &AppDelegate::captureFullScreenDelayed);
    menu->addSeparator();
    clipboardItem_ = checkable(add(QStringLiteral("Clipboard Only (No File)"), &AppDelegate::toggleClipboard));
    alsoCopyItem_ = checkable(add(QStringLiteral("Also Copy to Clipboard (\u2318V)"), &AppDelegate::toggleAlsoCopy));
    openAfterItem_ = checkable(add(QStringLiteral("Open After Saving"), &AppDelegate::toggleOpenAfter));
    shadowItem_ = checkable(add(QStringLiteral("Shadow on Window Captures"), &AppDelegate::toggleShadow));
    menu->addSeparator();
    folderItem_ = add(QStringLiteral("Save To\u2026"), &AppDelegate::chooseFolder);
    add(QStringLiteral("Show Captures Folder in Finder"), &AppDelegate::revealFolder);
    add(QStringLiteral("Recent Captures\u2026"), &AppDelegate::showHistory);
    menu->addSeparator();
    loginItem_ = checkable(add(QStringLiteral("Launch at Login"), &AppDelegate::toggleLaunchAtLogin));
    add(QStringLiteral("Instructions"), &AppDelegate::showInstructions);
    add(QStringLiteral("About Quorvel"), &AppDelegate::showAbout);
    menu->addSeparator();
    add(QStringLiteral("Quit Quorvel"), &AppDelegate::terminate, QStringLiteral("Ctrl+Q"));
    return menu;
}

void AppDelegate::menuNeedsUpdate()
{
    const UserDefaults& defaults = platform_.defaults;
    const bool clipboardOnly = defaults.boolValue("copyToClipboard");
    clipboardItem_->setChecked(clipboardOnly);
    alsoCopyItem_->setChecked(alsoCopyToClipboard());
    // Clipboard-only mode copies anyway and leaves no file to open, so this item and "Open After
    // Saving" are greyed out. Their check marks still show the stored values, which apply again
    // once the mode is off.
    alsoCopyItem_->setEnabled(!clipboardOnly);
    openAfterItem_->setChecked(defaults.boolValue("openAfterCapture"));
    openAfterItem_->setEnabled(!clipboardOnly);
    shadowItem_->setChecked(windowShadow());
    const auto folder = saveLocation_.currentFolder();
    // Only the last part of the path is shown: a folder /Pictures/Shots gives "Save To: Shots…".
    const QString name = folder ? QFileInfo(*folder).fileName() : QStringLiteral("not set");
    folderItem_->setText(QStringLiteral("Save To: ") + name + QStringLiteral("\u2026"));
    // Asking the service shows the real state, also after a toggle that failed or a change made
    // outside the program.
    loginItem_->setChecked(platform_.loginItem.status() == LoginItemStatus::enabled);
}

// The caller passes the current value because the settings differ in what a missing one means.
// With nothing stored, alsoCopyToClipboard reads as true, so its first toggle stores false;
// copyToClipboard goes through boolValue instead. Each toggle has to use the same reader as the
// check mark, or the first click could seem to do nothing.
bool AppDelegate::toggle(const char* key, bool current)
{
    platform_.defaults.setBool(key, !current);
    return !current;
}

void AppDelegate::toggleClipboard() { toggle("copyToClipboard", platform_.defaults.boolValue("copyToClipboard")); }
void AppDelegate::toggleAlsoCopy() { toggle("alsoCopyToClipboard", alsoCopyToClipboard()); }
void AppDelegate::toggleOpenAfter() { toggle("openAfterCapture", platform_.defaults.boolValue("openAfterCapture")); }
void AppDelegate::toggleShadow() { toggle("windowShadow", windowShadow()); }

void AppDelegate::chooseFolder()
{
    saveLocation_.promptForFolder();
}

void AppDelegate::revealFolder()
{
    // Prompts only when no folder is set. If the prompt brings none either, the command ends
    // without an alert.
    if (!saveLocation_.currentFolder() && !saveLocation_.promptForFolder())
        return;
    // Asked again, since the prompt above may just have set the folder.
    if (const auto folder = saveLocation_.currentFolder()) {
        // Access is held only while the folder is being revealed, and each successful start has
        // its stop.
        if (platform_.bookmarks.startAccessing(*folder)) {
            platform_.workspace.revealInFileViewer(*folder);
            platform_.bookmarks.stopAccessing(*folder);
            return;
        }
    }
    // Reached when there is still no folder or when access to it was refused; success has returned
    // above.
    runAlert(QStringLiteral("Could Not Access the Save Folder"),
             QStringLiteral("Use \"Save To\u2026\" to choose the folder again."));
}

QString AppDelegate::instructionsText()
{
    const QStringList lines = {
        QStringLiteral("Global shortcuts:"),
        QStringLiteral("\u2303\u21e71 \u2014 capture an area (drag with the mouse)"),
        QStringLiteral("\u2303\u21e72 \u2014 capture a window (click the window)"),
        QStringLiteral("\u2303\u21e73 \u2014 capture the full screen"),
        QStringLiteral("\u2303\u21e74 \u2014 scrolling capture (select just the visible"),
        QStringLiteral("part, release, then scroll through the content"),
        QStringLiteral("with the mouse wheel and click Done \u2014 you get"),
        QStringLiteral("one tall image; \u2303\u21e74 again also finishes it)"),
        QString(),
        QStringLiteral("While selecting: Esc cancels the capture."),
        QString(),
        QStringLiteral("On your first capture, macOS will ask for the"),
        QStringLiteral("Screen Recording permission for Quorvel \u2014 enable it"),
        QStringLiteral("in System Settings, then restart the app."),
    };
    // The empty strings in the list become blank lines between the paragraphs.
    return lines.join(QLatin1Char('\n'));
}

void AppDelegate::showInstructions()
{
    runAlert(QStringLiteral("Instructions"), instructionsText());
}

void AppDelegate::showAbout()
{
    runAlert(QStringLiteral("Quorvel 2.1"),
             QStringLiteral("A screenshot tool that lives in your tray.\nBuilt on Apple's ScreenCaptureKit."));
}

} // namespace quorvel
