#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// What `quorvel` was asked to do, and the messages that carry a command to
// the instance already running.
class CommandLine {
public:
    enum class Command { area, window, full, fullDelayed, scroll, history };
    enum class Kind { runTray, runCommand, help, version, error };

    struct Invocation {
        Kind kind = Kind::runTray;
        std::optional<Command> command;
        QString error;
    };

    static Invocation parse(const QStringList& arguments); // without the program name
    static QString usage();
    static QString name(Command command);
    static std::optional<Command> fromName(const QString& name);

    // One line: "quorvel/1 <command>" or "quorvel/1 ping".
    static QByteArray message(std::optional<Command> command);
    // Absent for anything but a well-formed message; a ping holds no command.
    static std::optional<std::optional<Command>> parseMessage(const QByteArray& line);

    static constexpr int kMaxMessageBytes = 64;
};

} // namespace quorvel
