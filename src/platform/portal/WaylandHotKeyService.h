#pragma once

#include "platform/HotKeyService.h"

namespace quorvel {

class MainQueue;

// Wayland gives programs no system-wide keys: every registration is
// refused, and the desktop's own shortcut settings run `quorvel area`,
// `quorvel full` and so on instead, which reach the running instance.
class WaylandHotKeyService : public HotKeyService {
public:
    explicit WaylandHotKeyService(MainQueue& queue) : queue_(queue) {}
    void registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t number,
                        std::function<void(bool accepted)> done) override;
    void setPressHandler(std::function<void(std::uint32_t number)> handler) override;

private:
    MainQueue& queue_;
};

} // namespace quorvel
