/*
 * Keeps accepted hot keys in a list and hands each verdict to the main queue, while a test plays
 * the system by calling press.
 */
#pragma once

#include "platform/HotKeyService.h"
#include "platform/MainQueue.h"

#include <set>
#include <utility>
#include <vector>

namespace quorvel::test {

class FakeHotKeyService : public HotKeyService {
public:
    std::vector<std::pair<QKeyCombination, std::uint32_t>> registered; // keys, number
    std::set<Qt::Key> refusedKeys;

    explicit FakeHotKeyService(MainQueue& queue) : queue_(queue) {}

    void registerHotKey(QKeyCombination keys, std::uint32_t number, std::function<void(bool)> done) override
    {
        const bool accepted = !refusedKeys.count(keys.key());
        if (accepted)
            registered.emplace_back(keys, number);
        // done is not called here but given to the queue; the verdict is already fixed, so
        // changing refusedKeys afterwards does not alter it.
        queue_.async([done = std::move(done), accepted] { done(accepted); });
    }
    void setPressHandler(std::function<void(std::uint32_t)> handler) override { handler_ = std::move(handler); }
    // What the system does on a press: tell the handler the number.
    void press(std::uint32_t number)
    {
        // The number is not looked up in registered; with no handler set, a press does nothing.
        if (handler_)
            handler_(number);
    }

private:
    MainQueue& queue_;
    std::function<void(std::uint32_t)> handler_;
};

} // namespace quorvel::test
