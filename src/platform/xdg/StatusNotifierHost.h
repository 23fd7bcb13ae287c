#pragma once

class QDBusConnection;

namespace quorvel {

// The StatusNotifierItem tray of Wayland desktops: a watcher on the session
// bus that a host, the panel showing the items, has registered with.
class StatusNotifierHost {
public:
    static bool isPresent(const QDBusConnection& bus);
};

} // namespace quorvel
