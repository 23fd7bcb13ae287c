#pragma once

#include "platform/HotKeyService.h"
#include "platform/MainQueue.h"

#include <set>
#include <tuple>
#include <vector>

namespace quorvel::test {

class FakeHotKeyService : public HotKeyService {
public:
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> registered; // key, modifiers, number
    std::set<std::uint32_t> refusedKeys;

    explicit FakeHotKeyService(MainQueue& queue) : queue_(queue) {}

    void registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t number,
                        std::function<void(bool)> done) override
    {
        const bool accepted = !refusedKeys.count(keyCode);
        if (accepted)
            registered.emplace_back(keyCode, modifiers, number);
        queue_.async([done = std::move(done), accepted] { done(accepted); });
    }
    void setPressHandler(std::function<void(std::uint32_t)> handler) override { handler_ = std::move(handler); }
    // What the system does on a press: tell the handler the number.
    void press(std::uint32_t number)
    {
        if (handler_)
            handler_(number);
    }

private:
    MainQueue& queue_;
    std::function<void(std::uint32_t)> handler_;
};

} // namespace quorvel::test
