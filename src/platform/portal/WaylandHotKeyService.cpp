#include "WaylandHotKeyService.h"

#include "platform/MainQueue.h"

namespace quorvel {

void WaylandHotKeyService::registerHotKey(std::uint32_t, std::uint32_t, std::uint32_t,
                                         std::function<void(bool accepted)> done)
{
    queue_.async([done = std::move(done)] { done(false); });
}

void WaylandHotKeyService::setPressHandler(std::function<void(std::uint32_t)>) {}

} // namespace quorvel
