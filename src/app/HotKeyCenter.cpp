/*
 * Gives each hot key a number, passes keys and number to the service, and brings a press back from
 * there to its handler through the main queue. Replies and queued tasks hold the shared state
 * rather than the center, so they can still run after it is gone.
 */
#include "HotKeyCenter.h"

#include "platform/HotKeyService.h"
#include "platform/MainQueue.h"

namespace quorvel {

HotKeyCenter::HotKeyCenter(HotKeyService& service, MainQueue& mainQueue) : service_(service), mainQueue_(mainQueue)
{
    service_.setPressHandler([this](std::uint32_t number) { pressed(number); });
}

HotKeyCenter::~HotKeyCenter()
{
    // The press handler holds a bare this, so it has to go before the center does.
    service_.setPressHandler({});
}

void HotKeyCenter::registerHotKey(QKeyCombination keys, std::function<void()> handler)
{
    const std::uint32_t number = state_->nextID++;
    state_->handlers[number] = std::move(handler);
    // Counted before the call, since a reply from inside it would otherwise take the unsigned
    // count below zero.
    ++state_->unanswered;
    service_.registerHotKey(keys, number, [state = state_, number](bool accepted) {
        if (accepted)
            state->hotKeyRefs.push_back(number);
        --state->unanswered;
        answered(*state);
    });
}

void HotKeyCenter::whenAnswered(std::function<void(std::size_t accepted)> done)
{
    state_->whenAnswered.push_back(std::move(done));
    if (state_->unanswered == 0)
        mainQueue_.async([state = state_] { answered(*state); });
}

void HotKeyCenter::answered(State& state)
{
    if (state.unanswered != 0)
        return;
    // Taken out first, because a callback may call whenAnswered again and grow the list being
    // walked.
    auto waiting = std::move(state.whenAnswered);
    state.whenAnswered.clear();
    for (auto& done : waiting)
        done(state.hotKeyRefs.size());
}

void HotKeyCenter::pressed(std::uint32_t number)
{
    // The lookup happens when the task runs, not at the press.
    mainQueue_.async([state = state_, number] {
        auto it = state->handlers.find(number);
        if (it != state->handlers.end() && it->second)
            it->second();
    });
}

} // namespace quorvel
