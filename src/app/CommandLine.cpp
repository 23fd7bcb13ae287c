#include "CommandLine.h"

#include <array>
#include <utility>

namespace quorvel {

namespace {
using Command = CommandLine::Command;
const std::array<std::pair<const char*, Command>, 6> kNames{{{"area", Command::area},
                                                             {"window", Command::window},
                                                             {"full", Command::full},
                                                             {"full-delayed", Command::fullDelayed},
                                                             {"scroll", Command::scroll},
                                                             {"history", Command::history}}};
const QByteArray kPrefix = QByteArrayLiteral("quorvel/1 ");
} // namespace

QString CommandLine::name(Command command)
{
    for (const auto& [n, c] : kNames)
        if (c == command)
            return QString::fromLatin1(n);
    return {};
}

std::optional<CommandLine::Command> CommandLine::fromName(const QString& text)
{
    for (const auto& [n, c] : kNames)
        if (text == QLatin1String(n))
            return c;
    return std::nullopt;
}

QString CommandLine::usage()
{
    return QStringLiteral("Usage: quorvel [COMMAND]\n"
                          "Runs the Quorvel tray program, or asks the running one to:\n"
                          "  area           capture an area (Ctrl+Shift+1)\n"
                          "  window         capture a window (Ctrl+Shift+2)\n"
                          "  full           capture every display now (Ctrl+Shift+3)\n"
                          "  full-delayed   capture every display in 5 seconds\n"
                          "  scroll         start or finish a scrolling capture (Ctrl+Shift+4)\n"
                          "  history        show the recent captures\n"
                          "Options:\n"
                          "  --help         show this text\n"
                          "  --version      show the version\n");
}

CommandLine::Invocation CommandLine::parse(const QStringList& args)
{
    Invocation inv;
    if (args.isEmpty())
        return inv;
    if (args.size() > 1) {
        inv.kind = Kind::error;
        inv.error = QStringLiteral("quorvel: one command at a time");
        return inv;
    }
    const QString& a = args.front();
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
        inv.kind = Kind::help;
    } else if (a == QLatin1String("--version")) {
        inv.kind = Kind::version;
    } else if (auto c = fromName(a)) {
        inv.kind = Kind::runCommand;
        inv.command = c;
    } else {
        inv.kind = Kind::error;
        inv.error = QStringLiteral("quorvel: unknown command '%1'").arg(a);
    }
    return inv;
}

QByteArray CommandLine::message(std::optional<Command> command)
{
    return kPrefix + (command ? name(*command).toLatin1() : QByteArrayLiteral("ping")) + '\n';
}

std::optional<std::optional<CommandLine::Command>> CommandLine::parseMessage(const QByteArray& line)
{
    if (line.size() > kMaxMessageBytes || !line.startsWith(kPrefix) || !line.endsWith('\n'))
        return std::nullopt;
    const QByteArray word = line.mid(kPrefix.size(), line.size() - kPrefix.size() - 1);
    if (word == "ping")
        return std::optional<Command>();
    for (char ch : word)
        if (!(ch >= 'a' && ch <= 'z') && ch != '-')
            return std::nullopt;
    if (auto c = fromName(QString::fromLatin1(word)))
        return std::optional<Command>(c);
    return std::nullopt;
}

} // namespace quorvel
