#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/IdleWatch.h"
#include "app/StallLog.h"
#include "app/launcher/Launch.h"
#include "core/PendingWrites.h"
#include "platform/MainQueue.h"
#include "platform/linux/DisplayLoss.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/TerminationSignals.h"
#include "platform/xdg/LocalInstanceChannel.h"

#include <QApplication>
#include <QPointer>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using quorvel::CommandLine;

namespace {

// Qt ends the program with exit() when the display connection breaks (the X
// server or the compositor is gone, as at the end of a session). The
// deliveries' writes run on workers that need nothing of the display, so
// they are let finish, for a bounded time, before the program goes: on X11
// when Qt says the connection broke, before exit() begins; elsewhere at exit,
// where what Qt set up last may already be gone.
const quorvel::PendingWrites* writesAtExit = nullptr;

bool finishWrites(const quorvel::PendingWrites& writes)
{
    using std::chrono::duration, std::chrono::duration_cast, std::chrono::milliseconds;
    return writes.waitUntilDone(duration_cast<milliseconds>(duration<double>(quorvel::SessionEnd::kBoundSeconds)));
}

void finishWritesAtExit()
{
    if (writesAtExit && !finishWrites(*writesAtExit))
        std::_Exit(1); // the static destructors must not run under a worker still writing
}

// Set while main's objects live; a normal return has waited for the workers already.
struct WritesAtExit {
    explicit WritesAtExit(const quorvel::PendingWrites& writes)
    {
        writesAtExit = &writes;
        static const bool registered = std::atexit(finishWritesAtExit) == 0;
        (void)registered;
    }
    ~WritesAtExit() { writesAtExit = nullptr; }
    WritesAtExit(const WritesAtExit&) = delete;
    WritesAtExit& operator=(const WritesAtExit&) = delete;
};

// Performs one command, then quits once nothing of it is left: no flow
// running or scheduled, no thumbnail and no window on the screen.
int runOnce(QApplication& app, quorvel::AppDelegate& delegate, quorvel::MainQueue& queue, CommandLine::Command command)
{
    quorvel::IdleWatch idle([&delegate] { return delegate.isIdle(); }, [] { QApplication::quit(); });
    delegate.setActivityEndedHandler([&idle] { idle.check(); });
    queue.async([&delegate, &idle, command] {
        delegate.perform(command);
        idle.check();
    });
    const int status = app.exec();
    delegate.setActivityEndedHandler({});
    return status;
}

// `quorvel text`: prints the newest capture's text here; the running
// instance puts it on the clipboard, as it outlives this process. Without
// one this process offers it, and Qt hands it to a clipboard manager at exit.
int printNewestText(QApplication& app, quorvel::AppDelegate& delegate)
{
    QMetaObject::invokeMethod(&app, [&delegate] {
        delegate.newestText([] { std::fputs("Recognising the text of the newest capture\u2026\n", stderr); },
                            [&delegate](const quorvel::Result<QString>& text) {
                                if (!text) {
                                    std::fprintf(stderr, "Quorvel: %s\n", text.error().description.c_str());
                                    QApplication::exit(1);
                                    return;
                                }
                                const QByteArray bytes = text->toUtf8() + '\n';
                                std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
                                std::fflush(stdout);
                                const auto folder = quorvel::InstanceEndpoint::defaultFolder();
                                const auto step = folder ? quorvel::InstanceEndpoint(*folder).forward(
                                                               CommandLine::message(CommandLine::Command::text))
                                                         : std::nullopt;
                                if (step != quorvel::InstanceEndpoint::Step::done)
                                    delegate.copyText(*text);
                                QApplication::exit(0);
                            });
    }, Qt::QueuedConnection);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    const CommandLine::Invocation invocation = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> status = quorvel::Launch::answer(invocation))
        return *status;

    // An X11 display, or a Wayland compositor Qt reaches through its Wayland platform.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasWayland = wayland && *wayland;
    if ((!display || !*display) && !hasWayland) {
        std::fputs("Quorvel needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n", stderr);
        return 1;
    }

    // One instance per user: a later one hands its command over and leaves.
    // This runs before any connection to the display, so a client stays cheap.
    using Channel = quorvel::LocalInstanceChannel;
    std::unique_ptr<Channel> channel;
    std::unique_ptr<quorvel::InstanceEndpoint> instance;
    if (const std::optional<int> status = quorvel::Launch::reach(invocation, quorvel::Launch::Scope::claim, &instance))
        return *status;
    if (instance)
        channel = std::make_unique<Channel>(std::move(instance), CommandLine::kMaxMessageBytes);

    // The user's own choice of Qt platform stands ("xcb" runs through Xwayland).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", quorvel::LinuxPlatform::defaultQtPlatform(quorvel::LinuxPlatform::Environment::ofProcess()));
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral("2.1"));
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel")); // windows belong to the installed entry
    if (quorvel::LinuxPlatform::session() == quorvel::LinuxPlatform::Session::unsupported) {
        std::fprintf(stderr, "Quorvel cannot run on the \"%s\" platform: it needs an X11 or a Wayland session.\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }

    quorvel::LinuxPlatform platform;
    quorvel::AppDelegate delegate(platform.platform());
    quorvel::StallLog::installFromEnvironment(&delegate);
    // A session's end lets the running deliveries reach the disk before quitting.
    const quorvel::TerminationSignals endSignals([&delegate] { delegate.terminate(); });
    const WritesAtExit writesAtExitGuard(delegate.delivery().pendingWrites());
    // Then the program ends at once: with the display gone there is nothing left to
    // tidy, and Qt's and Xlib's teardown on a dead connection can crash (Xlib calls
    // exit() again from inside exit()).
    quorvel::DisplayLoss::onLoss([&writes = delegate.delivery().pendingWrites()] {
        finishWrites(writes);
        std::_Exit(1);
    });
    if (invocation.command && !delegate.canPerform(*invocation.command)) {
        const std::string_view refusal = CommandLine::refusal(invocation.command);
        std::fwrite(refusal.data(), 1, refusal.size(), stderr);
        return 1;
    }
    if (invocation.command && CommandLine::answersHere(*invocation.command))
        return printNewestText(app, delegate);
    if (!channel && invocation.command) {
        // No instance can be reached or become one: this process does the one
        // command and leaves, rather than be one more tray program per call.
        return runOnce(app, delegate, platform.platform().mainQueue, *invocation.command);
    }
    delegate.applicationDidFinishLaunching();
    // Answering only now means that an instance that answers has its menu and
    // its shortcuts in place; clients that came earlier wait in the backlog.
    if (channel) {
        QPointer<quorvel::AppDelegate> weak(&delegate);
        auto accepts = [weak](const QByteArray& line) {
            const auto parsed = CommandLine::parseMessage(line.toStdString());
            return parsed && (!*parsed || (weak && weak->canPerform(**parsed)));
        };
        channel->serve(accepts,
                       [weak](const QByteArray& line) {
                           const auto parsed = CommandLine::parseMessage(line.toStdString());
                           if (parsed && *parsed && weak)
                               weak->perform(**parsed);
                       });
    }
    if (invocation.command) {
        const CommandLine::Command command = *invocation.command;
        platform.platform().mainQueue.async([&delegate, command] { delegate.perform(command); });
    }
    return app.exec();
}
