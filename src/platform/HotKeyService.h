#pragma once

#include <QKeyCombination>

#include <cstdint>
#include <functional>

namespace quorvel {

// System-wide key presses. A hot key is a key as Qt names it (Qt::Key_1,
// Qt::Key_A, Qt::Key_F1) with Qt's modifiers; presses are reported with the
// number given at registration, from the event loop of the main thread.
class HotKeyService {
public:
    virtual ~HotKeyService() = default;
    // `done` answers later on the main thread: false when the system refuses
    // the combination (another program holds it, or it cannot be named there).
    virtual void registerHotKey(QKeyCombination keys, std::uint32_t number,
                                std::function<void(bool accepted)> done) = 0;
    virtual void setPressHandler(std::function<void(std::uint32_t number)> handler) = 0;
};

} // namespace quorvel
