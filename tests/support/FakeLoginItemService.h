/*
 * Plays the login item service with one status in memory, which registering and unregistering
 * switch unless a test has set a failure.
 */
#pragma once

#include "platform/LoginItemService.h"

#include <optional>

namespace quorvel::test {

class FakeLoginItemService : public LoginItemService {
public:
    LoginItemStatus current = LoginItemStatus::notRegistered;
    std::optional<Error> failure;
    int registers = 0;
    int unregisters = 0;

    LoginItemStatus status() override { return current; }
    Status registerItem() override
    {
        // Counted before the failure check, so failed attempts count too, and they leave current
        // unchanged.
        ++registers;
        if (failure)
            return *failure;
        current = LoginItemStatus::enabled;
        return success();
    }
    Status unregisterItem() override
    {
        ++unregisters;
        if (failure)
            return *failure;
        current = LoginItemStatus::notRegistered;
        return success();
    }
};

} // namespace quorvel::test
