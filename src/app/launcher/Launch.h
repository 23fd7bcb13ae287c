#pragma once

#include "app/CommandLine.h"
#include "platform/xdg/InstanceEndpoint.h"

#include <memory>
#include <optional>

namespace quorvel {

// The steps of a start of `quorvel` that need no GUI: the command line's own
// answers, and handing the command to the instance that runs already. Plain
// C++, so the launcher that forwards a command loads no Qt; the tray program
// takes the same steps.
class Launch {
public:
    enum class Scope {
        forwardOnly, // settle only what a running instance answers; leave the rest to the tray program
        claim,       // take the lock and bind the socket when no instance runs
    };

    // Prints what --help, --version or a wrong command line say and gives the
    // exit status; nothing for an invocation that runs.
    static std::optional<int> answer(const CommandLine::Invocation& invocation);

    // The exit status once the running instance has settled the start (or
    // cannot be reached). Otherwise the start goes on: as the instance when
    // `instance` holds the lock and the bound socket (claim only), else with
    // the command run once here (claim) or by the tray program (forwardOnly).
    static std::optional<int> reach(const CommandLine::Invocation& invocation, Scope scope,
                                    std::unique_ptr<InstanceEndpoint>* instance);
};

} // namespace quorvel
