#pragma once

#include "platform/DesktopShortcuts.h"

namespace quorvel {

// GNOME's custom shortcuts, written through GSettings as GNOME's own
// Settings writes them: an entry of the relocatable custom-keybinding schema
// per shortcut, listed in the media-keys plugin's custom-keybindings.
class GnomeCustomShortcuts : public DesktopShortcuts {
public:
    // Where the settings live: empty for the desktop's own; a test's schema
    // folder and key file otherwise.
    struct Store {
        QString schemaFolder;
        QString keyFile;
    };
    // `currentDesktop` as XDG_CURRENT_DESKTOP gives it; `program` the
    // absolute path the shortcuts run with their arguments.
    GnomeCustomShortcuts(QString currentDesktop, QString program, Store store = {});

    bool available() const override;
    QString settingsPlace() const override;
    Result<std::vector<DesktopShortcutOutcome>> add(const std::vector<DesktopShortcut>& shortcuts) override;

    // GNOME's accelerator for the keys (`<Control><Shift>1`); empty when it has none.
    static QString acceleratorOf(QKeyCombination keys);
    // The command as GNOME splits it (g_shell_parse_argv) back into these words.
    static QString commandLineOf(const QStringList& words);

    static constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
    static constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
    static constexpr const char* kEntryFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

private:
    bool onGnome_;
    QString program_;
    Store store_;
};

} // namespace quorvel
