#pragma once

namespace quorvel {

class Alerts;
class Bookmarks;
class DesktopShortcuts;
class HotKeyService;
class LoginItemService;
class MainQueue;
class Panels;
class Pasteboard;
class PointerPositions;
class ScreenCaptureService;
class Screens;
class StandardPaths;
class StatusItem;
class UserDefaults;
class Workspace;

// The services the program runs on; main wires the desktop's, tests their doubles.
struct Platform {
    Screens& screens;
    ScreenCaptureService& capture;
    HotKeyService& hotKeys;
    LoginItemService& loginItem;
    UserDefaults& defaults;
    Bookmarks& bookmarks;
    StandardPaths& paths;
    Pasteboard& pasteboard;
    Workspace& workspace;
    Alerts& alerts;
    Panels& panels;
    MainQueue& mainQueue;
    StatusItem& statusItem;
    DesktopShortcuts& desktopShortcuts;
    // Exact pointer positions where the window system tells them; Qt's own points otherwise.
    const PointerPositions* pointer = nullptr;
};

} // namespace quorvel
