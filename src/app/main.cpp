#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "platform/MainQueue.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/xdg/LocalInstanceChannel.h"

#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

using quorvel::CommandLine;

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Invocation invocation = CommandLine::parse(args);
    switch (invocation.kind) {
    case CommandLine::Kind::help:
        std::fputs(CommandLine::usage().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Kind::version:
        std::puts("Quorvel 2.1");
        return 0;
    case CommandLine::Kind::error:
        std::fprintf(stderr, "%s\n\n%s", invocation.error.toLocal8Bit().constData(),
                     CommandLine::usage().toLocal8Bit().constData());
        return 2;
    case CommandLine::Kind::runTray:
    case CommandLine::Kind::runCommand:
        break;
    }

    // Global key grabs and root-window pixels exist only on X11.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fputs("Quorvel needs an X11 desktop session (DISPLAY is not set).\n", stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral("2.1"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (!quorvel::LinuxPlatform::isX11Session()) {
        std::fputs("Quorvel needs an X11 desktop session.\n", stderr);
        return 1;
    }

    // One instance per user: a later one hands its command over and leaves.
    const auto socketPath = quorvel::LocalInstanceChannel::defaultSocketPath();
    std::unique_ptr<quorvel::LocalInstanceChannel> channel;
    if (socketPath) {
        channel = std::make_unique<quorvel::LocalInstanceChannel>(*socketPath, CommandLine::kMaxMessageBytes);
        channel->lockStartup();
        if (channel->send(CommandLine::message(invocation.command))) {
            if (!invocation.command)
                std::puts("Quorvel is already running.");
            return 0;
        }
    } else {
        std::fputs("Quorvel: no private runtime folder; the command line cannot reach this instance.\n", stderr);
    }

    quorvel::LinuxPlatform platform;
    quorvel::AppDelegate delegate(platform.platform());
    if (channel) {
        QPointer<quorvel::AppDelegate> weak(&delegate);
        channel->listen([weak](const QByteArray& line) {
            const auto parsed = CommandLine::parseMessage(line);
            if (!parsed)
                return false;
            if (*parsed && weak)
                weak->perform(**parsed);
            return true;
        });
        channel->unlockStartup();
    }
    delegate.applicationDidFinishLaunching();
    if (invocation.command) {
        const CommandLine::Command command = *invocation.command;
        platform.platform().mainQueue.async([&delegate, command] { delegate.perform(command); });
    }
    return app.exec();
}
