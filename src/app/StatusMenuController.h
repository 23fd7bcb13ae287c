#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace quorvel {

class SaveLocationStore;
struct Platform;

// The tray menu: builds it once, refreshes its check marks and titles each
// time it opens, and carries out the preference switches and small commands.
// Commands owned elsewhere arrive as callbacks.
class StatusMenuController : public QObject {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> captureRegion;
        std::function<void()> captureWindow;
        std::function<void()> captureFullScreen;
        std::function<void()> captureScrolling;
        std::function<void()> captureFullScreenDelayed;
        std::function<void()> showHistory;
        std::function<void()> toggleLaunchAtLogin;
        std::function<void()> quit;
        // Where the desktop's settings take shortcuts: the Instructions' second button.
        std::function<void()> addDesktopShortcuts = {};
    };

    StatusMenuController(Platform& platform, SaveLocationStore& saveLocation, Commands commands);
    ~StatusMenuController() override;

    QMenu* buildMenu();
    void menuNeedsUpdate();
    QMenu* menu() const { return menu_.get(); }

    void toggleClipboard();
    void toggleAlsoCopy();
    void toggleOpenAfter();
    void toggleShadow();
    void chooseFolder();
    void revealFolder();
    void showInstructions();
    void showAbout();

    // `desktopShortcuts`: the desktop's own settings bind the keys (Wayland).
    static QString instructionsText(bool desktopShortcuts = false);
    static QString desktopShortcutsText(bool trayShown);
    // Told how many shortcuts the desktop let the program hold. Where it
    // held none and cannot grab keys itself (Wayland without a shortcuts
    // portal), the Instructions say how to bind them in the desktop's
    // settings, and so does a notice, once.
    void shortcutsRegistered(std::size_t accepted);

private:
    void alert(const QString& title, const QString& text);
    void explainDesktopShortcutsOnce();
    bool desktopShortcuts_ = false;

    Platform& platform_;
    SaveLocationStore& saveLocation_;
    Commands commands_;
    std::unique_ptr<QMenu> menu_;
    QAction* clipboardItem_ = nullptr;
    QAction* alsoCopyItem_ = nullptr;
    QAction* openAfterItem_ = nullptr;
    QAction* shadowItem_ = nullptr;
    QAction* folderItem_ = nullptr;
    QAction* loginItem_ = nullptr;
};

} // namespace quorvel
