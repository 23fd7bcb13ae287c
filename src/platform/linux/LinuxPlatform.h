#pragma once

#include "platform/Platform.h"

#include <QString>

#include <memory>

namespace quorvel {

class BlockingScreenCapture;
class DesktopWorkspace;
class FileBookmarks;
class GnomeCustomShortcuts;
class HotKeyService;
class JsonUserDefaults;
class QtAlerts;
class QtMainQueue;
class QtPanels;
class QtPasteboard;
class QueuedScreenCapture;
class ScreenCaptureService;
class Screens;
class TrayStatusItem;
class Workspace;
class X11PointerPositions;
class X11ScreenCaptureService;
class X11WindowStateFilter;
class XdgLoginItemService;
class XdgStandardPaths;

// The real desktop: Qt on an X11 or a Wayland session. Made after
// QApplication, on the main thread.
class LinuxPlatform {
public:
    // The backend: X11 captures through the X server, wayland through the
    // desktop portals.
    enum class Session { x11, wayland, unsupported };

    // What the backend is chosen from; empty strings for unset variables.
    struct Environment {
        QString sessionType; // XDG_SESSION_TYPE
        QString waylandDisplay;
        QString display;
        QString forced; // QUORVEL_BACKEND: "x11" or "portal"
        QString qtPlatform; // empty before QApplication
        bool qtHasX11Connection = false;
        static Environment ofProcess();
    };
    static Session sessionFor(const Environment& e);
    // QT_QPA_PLATFORM when the user set none: the platform the backend needs.
    static QByteArray defaultQtPlatform(const Environment& e);

    LinuxPlatform();
    ~LinuxPlatform();
    Platform& platform() { return *platform_; }

    static Session session();
    // The session as the user would name it, for messages.
    static QString sessionName();
    // The program "Launch at Login" starts: the installed `quorvel` found on
    // PATH when that is this very binary (also through a symlink, as stow or
    // /usr/local/bin links make), so the entry survives a move of the real
    // file; otherwise, as in a build tree, the running binary itself.
    static QString loginExecutable(const QString& running);

private:
    void setUpX11();
    void setUpWayland();
    void updateDisplayScales();

    std::unique_ptr<XdgLoginItemService> loginItem_;
    std::unique_ptr<GnomeCustomShortcuts> desktopShortcuts_;
    std::unique_ptr<JsonUserDefaults> defaults_;
    std::unique_ptr<FileBookmarks> bookmarks_;
    std::unique_ptr<XdgStandardPaths> paths_;
    std::unique_ptr<QtPasteboard> pasteboard_;
    std::unique_ptr<QtAlerts> alerts_;
    std::unique_ptr<QtPanels> panels_;
    std::unique_ptr<TrayStatusItem> statusItem_;
    std::unique_ptr<Screens> screens_;
    std::unique_ptr<HotKeyService> hotKeys_;
    std::unique_ptr<Workspace> workspace_;
    std::unique_ptr<X11WindowStateFilter> windowStateFilter_; // X11 only
    std::unique_ptr<X11PointerPositions> pointer_;            // X11 only
    std::unique_ptr<X11ScreenCaptureService> x11Capture_; // X11 only: points per display come from screens_
    // Declared after the backends: its destruction joins the capture work
    // before they go, and the capture services queue on it.
    std::unique_ptr<QtMainQueue> mainQueue_;
    std::unique_ptr<ScreenCaptureService> capture_;
    std::unique_ptr<Platform> platform_;
};

} // namespace quorvel
