#include "Launch.h"

#include <cstdio>
#include <cstdlib>

namespace quorvel {

namespace {
using Step = InstanceEndpoint::Step;

void print(std::string_view text, std::FILE* to) { std::fwrite(text.data(), 1, text.size(), to); }
} // namespace

Launch::Result Launch::begin(const std::vector<std::string>& arguments, Scope scope)
{
    Result result;
    result.invocation = CommandLine::parse(arguments);
    const CommandLine::Invocation& invocation = result.invocation;
    switch (invocation.kind) {
    case CommandLine::Kind::help:
        print(CommandLine::usage(), stdout);
        result.exitCode = 0;
        return result;
    case CommandLine::Kind::version:
        std::puts("Quorvel 2.1");
        result.exitCode = 0;
        return result;
    case CommandLine::Kind::error:
        std::fprintf(stderr, "%s\n\n", invocation.error.c_str());
        print(CommandLine::usage(), stderr);
        result.exitCode = 2;
        return result;
    case CommandLine::Kind::runTray:
    case CommandLine::Kind::runCommand:
        break;
    }

    // Global key grabs and root-window pixels exist only on X11.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fputs("Quorvel needs an X11 desktop session (DISPLAY is not set).\n", stderr);
        result.exitCode = 1;
        return result;
    }

    // One instance per user: a later one hands its command over and leaves.
    // This runs before any connection to the display, so a client stays cheap.
    const std::optional<std::string> folder = InstanceEndpoint::defaultFolder();
    if (!folder && scope == Scope::forwardOnly)
        return result;
    Step step = Step::runOnce;
    auto endpoint = folder ? std::make_unique<InstanceEndpoint>(*folder) : nullptr;
    if (endpoint) {
        const std::string message = CommandLine::message(invocation.command);
        if (scope == Scope::claim) {
            step = endpoint->start(message);
        } else if (const auto settled = endpoint->forward(message)) {
            step = *settled;
        } else {
            return result; // only a start that may take the lock can tell
        }
    }
    switch (step) {
    case Step::done:
        if (!invocation.command)
            std::puts("Quorvel is already running.");
        result.exitCode = 0;
        break;
    case Step::refused:
        std::fputs("Quorvel: the running instance refused the command.\n", stderr);
        result.exitCode = 1;
        break;
    case Step::wait: // start() never ends on it
    case Step::notResponding:
        std::fputs("Quorvel is running but not responding.\n", stderr);
        result.exitCode = 1;
        break;
    case Step::becomeInstance:
        result.instance = std::move(endpoint);
        break;
    case Step::runOnce:
        if (!invocation.command)
            std::fputs("Quorvel: no private runtime folder; the command line cannot reach this instance.\n", stderr);
        break;
    }
    return result;
}

} // namespace quorvel
