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
    service_.setPressHandler({});
}

void HotKeyCenter::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::function<void()> handler)
{
    const std::uint32_t number = state_->nextID++;
    state_->handlers[number] = std::move(handler);
    service_.registerHotKey(keyCode, modifiers, number, [state = state_, number](bool accepted) {
        if (accepted)
            state->hotKeyRefs.push_back(number);
    });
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
