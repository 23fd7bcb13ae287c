#pragma once

#include <cstdint>
#include <functional>

namespace quorvel {

// Modifier bits of a hot-key mask, as the program stores them.
namespace HotKeyModifier {
constexpr std::uint32_t command = 0x100;
constexpr std::uint32_t shift = 0x200;
constexpr std::uint32_t option = 0x800;
constexpr std::uint32_t control = 0x1000;
} // namespace HotKeyModifier

// System-wide key presses. Presses are reported with the number given at
// registration, from the event loop of the main thread.
class HotKeyService {
public:
    virtual ~HotKeyService() = default;
    // `done` answers later on the main thread: false when the system refuses
    // the combination (another program holds it).
    virtual void registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t number,
                                std::function<void(bool accepted)> done) = 0;
    virtual void setPressHandler(std::function<void(std::uint32_t number)> handler) = 0;
};

} // namespace quorvel
