/*
 * Settles what a command line comes to before the program proper starts. answer() deals with help,
 * version and errors, and reach() tries to hand the rest to an instance already running. Both
 * return an exit code when this process is finished, or nothing when it should go on.
 */
#include "Launch.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvel {

namespace {
using Step = InstanceEndpoint::Step;

// Written by length, since a string_view need not end in a zero.
void print(std::string_view text, std::FILE* to) { std::fwrite(text.data(), 1, text.size(), to); }
} // namespace

std::optional<int> Launch::answer(const CommandLine::Invocation& invocation)
{
    switch (invocation.kind) {
    case CommandLine::Kind::help:
        print(CommandLine::usage(), stdout);
        return 0;
    case CommandLine::Kind::version:
        std::puts("Quorvel 2.1");
        return 0;
    case CommandLine::Kind::error:
        std::fprintf(stderr, "%s\n\n", invocation.error.c_str());
        print(CommandLine::usage(), stderr);
        // A command line that cannot be read ends in 2, while a failed hand-over in reach() ends
        // in 1.
        return 2;
    case CommandLine::Kind::runTray:
    case CommandLine::Kind::runCommand:
        break;
    }
    return std::nullopt;
}

std::optional<int> Launch::reach(const CommandLine::Invocation& invocation, Scope scope,
                                 std::unique_ptr<InstanceEndpoint>* instance)
{
    // Emptied first, so that afterwards a set pointer means this call made the process the
    // instance.
    instance->reset();
    if (invocation.command && CommandLine::answersHere(*invocation.command))
        return std::nullopt;
    const std::optional<std::string> folder = InstanceEndpoint::defaultFolder();
    if (!folder && scope == Scope::forwardOnly)
        return std::nullopt;
    // Stays runOnce if there is no folder and the scope is claim: the program then runs without an
    // endpoint.
    Step step = Step::runOnce;
    auto endpoint = folder ? std::make_unique<InstanceEndpoint>(*folder) : nullptr;
    if (endpoint) {
        const std::string message = CommandLine::message(invocation.command);
        // A claim may make this process the instance; forwarding can only reach one that exists,
        // and an empty answer leaves the matter open for a later claim.
        if (scope == Scope::claim) {
            step = endpoint->start(message);
        } else if (const auto settled = endpoint->forward(message)) {
            step = *settled;
        } else {
            return std::nullopt; // only a start that may take the lock can tell
        }
    }
    switch (step) {
    case Step::done:
        if (!invocation.command)
            std::puts("Quorvel is already running.");
        return 0;
    case Step::refused:
        print(CommandLine::refusal(invocation.command), stderr);
        return 1;
    case Step::wait: // start() never ends on it
    case Step::notResponding:
        std::fputs("Quorvel is running but not responding.\n", stderr);
        return 1;
    // The caller takes over the endpoint here; on the other paths it is destroyed on return.
    case Step::becomeInstance:
        *instance = std::move(endpoint);
        break;
    case Step::runOnce:
        // Said only when starting without a command, as a single command does not wait for later
        // ones.
        if (!invocation.command)
            std::fputs("Quorvel: no private runtime folder; the command line cannot reach this instance.\n", stderr);
        break;
    }
    return std::nullopt;
}

} // namespace quorvel
