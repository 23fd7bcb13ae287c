#pragma once

#include "platform/Platform.h"

#include <QString>

#include <memory>

namespace quorvel {

class DesktopWorkspace;
class FileBookmarks;
class JsonUserDefaults;
class QtAlerts;
class QtMainQueue;
class QtPanels;
class QtPasteboard;
class QueuedScreenCapture;
class X11Screens;
class TrayStatusItem;
class X11HotKeyService;
class X11ScreenCaptureService;
class X11Workspace;
class XdgLoginItemService;
class XdgStandardPaths;

// The real desktop: Qt on an X11 session. Made after QApplication, on the main thread.
class LinuxPlatform {
public:
    LinuxPlatform();
    ~LinuxPlatform();
    Platform& platform() { return *platform_; }

    // Whether this process runs on an X11 display Qt can reach.
    static bool isX11Session();
    // The program "Launch at Login" starts: the installed `quorvel` found on
    // PATH when that is this very binary (also through a symlink, as stow or
    // /usr/local/bin links make), so the entry survives a move of the real
    // file; otherwise, as in a build tree, the running binary itself.
    static QString loginExecutable(const QString& running);

private:
    void updateDisplayScales();

    std::unique_ptr<X11Screens> screens_;
    std::unique_ptr<X11ScreenCaptureService> capture_;
    std::unique_ptr<X11HotKeyService> hotKeys_;
    std::unique_ptr<XdgLoginItemService> loginItem_;
    std::unique_ptr<JsonUserDefaults> defaults_;
    std::unique_ptr<FileBookmarks> bookmarks_;
    std::unique_ptr<XdgStandardPaths> paths_;
    std::unique_ptr<QtPasteboard> pasteboard_;
    std::unique_ptr<X11Workspace> workspace_;
    std::unique_ptr<QtAlerts> alerts_;
    std::unique_ptr<QtPanels> panels_;
    std::unique_ptr<QtMainQueue> mainQueue_;
    std::unique_ptr<TrayStatusItem> statusItem_;
    // Declared after mainQueue_, whose destruction joins the capture work
    // before capture_ goes.
    std::unique_ptr<QueuedScreenCapture> queuedCapture_;
    std::unique_ptr<Platform> platform_;
};

} // namespace quorvel
