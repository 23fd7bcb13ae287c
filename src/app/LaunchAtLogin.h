#pragma once

namespace quorvel {

struct Platform;

// Starting with the desktop session: the one question at the first launch,
// and the menu's switch.
class LaunchAtLogin {
public:
    explicit LaunchAtLogin(Platform& platform) : platform_(platform) {}

    // At start-up: true when the question is still to be asked (it is asked
    // once, and never when the item is already enabled).
    bool shouldAsk();
    void ask();
    void toggle();

private:
    Platform& platform_;
};

} // namespace quorvel
