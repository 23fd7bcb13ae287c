#pragma once

#include <QKeyCombination>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quorvel {

class HotKeyService;
class MainQueue;

// Numbers the program's global shortcuts and runs their handlers on the main queue.
class HotKeyCenter {
public:
    HotKeyCenter(HotKeyService& service, MainQueue& mainQueue);
    ~HotKeyCenter();

    void registerHotKey(QKeyCombination keys, std::function<void()> handler);
    // Runs `done` with the number of accepted shortcuts once every
    // registration made so far has been answered.
    void whenAnswered(std::function<void(std::size_t accepted)> done);

    std::uint32_t nextID() const { return state_->nextID; }
    // The numbers the system accepted, in registration order.
    const std::vector<std::uint32_t>& hotKeyRefs() const { return state_->hotKeyRefs; }

private:
    struct State {
        std::map<std::uint32_t, std::function<void()>> handlers;
        std::vector<std::uint32_t> hotKeyRefs;
        std::uint32_t nextID = 1;
        std::size_t unanswered = 0;
        std::vector<std::function<void(std::size_t)>> whenAnswered;
    };
    void pressed(std::uint32_t number);
    static void answered(State& state);

    HotKeyService& service_;
    MainQueue& mainQueue_;
    // Shared with queued press tasks, which keep it alive until they run.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace quorvel
