#pragma once

#include "app/CommandLine.h"
#include "platform/xdg/InstanceEndpoint.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// What every start of `quorvel` does before it needs the GUI: the command
// line's own answers, the session check, and handing the command to the
// instance that runs already. Plain C++, so the launcher that forwards a
// command loads no Qt; the tray program goes through the same steps.
class Launch {
public:
    enum class Scope {
        forwardOnly, // settle only what a running instance answers; leave the rest to the tray program
        claim,       // take the lock and bind the socket when no instance runs
    };

    struct Result {
        std::optional<int> exitCode; // the start is over, with this status
        CommandLine::Invocation invocation;
        // The lock and the bound socket (claim only); without them a command
        // runs once in this process.
        std::unique_ptr<InstanceEndpoint> instance;
    };

    static Result begin(const std::vector<std::string>& arguments, Scope scope);
};

} // namespace quorvel
