#pragma once

#include <functional>

namespace quorvel {

// Qt ends the program with exit() when its connection to the X server breaks
// (the server is gone, as at the end of a session), having first said so in a
// warning. exit() then destroys Qt's own data while the workers may still be
// writing a capture; the warning is heard here instead, on the main thread,
// while everything still lives, so the handler can let those writes finish.
class DisplayLoss {
public:
    // Once per process; the handler runs at most once.
    static void onLoss(std::function<void()> handler);
};

} // namespace quorvel
