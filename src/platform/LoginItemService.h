/*
 * An interface for reading, adding and removing a login item, where adding and removing report
 * through a Status.
 */
#pragma once

#include "core/Result.h"

namespace quorvel {

enum class LoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() = 0;
    virtual Status registerItem() = 0;
    virtual Status unregisterItem() = 0;
};

} // namespace quorvel
