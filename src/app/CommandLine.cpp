/*
 * Turns program arguments into an invocation, and commands into one-line messages and back. One
 * table of names serves typed commands and messages alike, so a word means the same in both. The
 * message writer and its parser share the prefix and the closing line feed, and have to change
 * together.
 */
#include "CommandLine.h"

#include <array>
#include <utility>

namespace quorvel {

namespace {
using Command = CommandLine::Command;
// A new command needs a row here and a larger array size. Without the row name() returns an empty
// view, and the message built from it is turned down by parseMessage.
constexpr std::array<std::pair<std::string_view, Command>, 8> kNames{{{"area", Command::area},
                                                                      {"window", Command::window},
                                                                      {"full", Command::full},
                                                                      {"full-delayed", Command::fullDelayed},
                                                                      {"scroll", Command::scroll},
                                                                      {"pin", Command::pin},
                                                                      {"history", Command::history},
                                                                      {"text", Command::text}}};
// The space at the end belongs to the prefix, so the command word starts right after it.
constexpr std::string_view kPrefix = "quorvel/1 ";
} // namespace

std::string_view CommandLine::name(Command command)
{
    for (const auto& [n, c] : kNames)
        if (c == command)
            return n;
    return {};
}

std::optional<CommandLine::Command> CommandLine::fromName(std::string_view text)
{
    for (const auto& [n, c] : kNames)
        if (text == n)
            return c;
    return std::nullopt;
}

std::string_view CommandLine::refusal(std::optional<Command> command)
{
    // The one command an instance refuses for want of something to work on.
    if (command == Command::pin)
        return "Quorvel has no capture to pin yet.\n";
    return "Quorvel: the running instance refused the command.\n";
}

std::string_view CommandLine::usage()
{
    return "Usage: quorvel [COMMAND]\n"
           "Runs the Quorvel tray program, or asks the running one to:\n"
           "  area           capture an area (Ctrl+Shift+1)\n"
           "  window         capture a window (Ctrl+Shift+2)\n"
           "  full           capture every display now (Ctrl+Shift+3)\n"
           "  full-delayed   capture every display in 5 seconds\n"
           "  scroll         start or finish a scrolling capture (Ctrl+Shift+4)\n"
           "  history        show the recent captures\n"
           "  pin            pin the newest capture above every window\n"
           "  text           print the newest capture's text and copy it\n"
           "Options:\n"
           "  --help         show this text\n"
           "  --version      show the version\n";
}

CommandLine::Invocation CommandLine::parse(const std::vector<std::string>& args)
{
    Invocation inv;
    // No arguments leaves the default kind, runTray.
    if (args.empty())
        return inv;
    // This comes before any word is looked at, so even "full --help" is an error and does not show
    // the help.
    if (args.size() > 1) {
        inv.kind = Kind::error;
        inv.error = "quorvel: one command at a time";
        return inv;
    }
    const std::string& a = args.front();
    if (a == "--help" || a == "-h") {
        inv.kind = Kind::help;
    } else if (a == "--version") {
        inv.kind = Kind::version;
    } else if (auto c = fromName(a)) {
        inv.kind = Kind::runCommand;
        inv.command = c;
    } else {
        inv.kind = Kind::error;
        inv.error = "quorvel: unknown command '" + a + "'";
    }
    return inv;
}

std::string CommandLine::message(std::optional<Command> command)
{
    std::string line(kPrefix);
    // No command is sent as "ping", a word the table must not use for a command.
    line += command ? name(*command) : std::string_view("ping");
    line += '\n';
    return line;
}

std::optional<std::optional<CommandLine::Command>> CommandLine::parseMessage(std::string_view line)
{
    // The prefix ends in a space, so a line that also ends in a line feed is at least one byte
    // longer than the prefix, and the length worked out below cannot go under zero.
    if (line.size() > std::size_t(kMaxMessageBytes) || !line.starts_with(kPrefix) || !line.ends_with('\n'))
        return std::nullopt;
    // For "quorvel/1 full\n", 15 bytes with a prefix of 10, the word is 15 - 10 - 1 = 4 bytes
    // long: "full".
    const std::string_view word = line.substr(kPrefix.size(), line.size() - kPrefix.size() - 1);
    // The outer optional is filled and the inner one empty: a valid message without a command.
    // Callers have to test the outer one first, as plain nullopt means the line was refused.
    if (word == "ping")
        return std::optional<Command>();
    // Digits, capitals, spaces and a second line feed are refused here, before the lookup.
    for (char ch : word)
        if (!(ch >= 'a' && ch <= 'z') && ch != '-')
            return std::nullopt;
    if (auto c = fromName(word))
        return std::optional<Command>(c);
    return std::nullopt;
}

} // namespace quorvel
