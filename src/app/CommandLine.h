#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// What `quorvel` was asked to do, and the messages that carry a command to
// the instance already running. Plain C++: the launcher that forwards a
// command links no Qt.
class CommandLine {
public:
    enum class Command { area, window, full, fullDelayed, scroll, history, pin, text };
    enum class Kind { runTray, runCommand, help, version, error };

    struct Invocation {
        Kind kind = Kind::runTray;
        std::optional<Command> command;
        std::string error;
    };

    static Invocation parse(const std::vector<std::string>& arguments); // without the program name
    static std::string_view usage();
    static std::string_view name(Command command);
    static std::optional<Command> fromName(std::string_view name);
    // What a start says when the instance turns a command down, line feed included.
    static std::string_view refusal(std::optional<Command> command);
    // A command whose answer is printed by the process it was given to, which
    // then tells the running instance itself.
    static bool answersHere(Command command) { return command == Command::text; }

    // One line: "quorvel/1 <command>" or "quorvel/1 ping".
    static std::string message(std::optional<Command> command);
    // Absent for anything but a well-formed message; a ping holds no command.
    static std::optional<std::optional<Command>> parseMessage(std::string_view line);

    static constexpr int kMaxMessageBytes = 64;
};

} // namespace quorvel
