/*
 * Tests the command-line parser, the one-line messages that carry a command, and what the app does
 * with a command it is given. The parser and message tests call `CommandLine` alone; the dispatch
 * tests drive the fixture's app on a virtual queue, so queued work waits until a test drains or
 * advances it. Pins are looked up among the application's real top-level widgets.
 */
#include "app/CommandLine.h"

#include <QApplication>

#include "support/AppFixture.h"

using namespace quorvel;
using Command = CommandLine::Command;
using Kind = CommandLine::Kind;

TEST(CommandLine, ParsesEachInvocation)
{
    struct Case {
        std::vector<std::string> args;
        Kind kind;
        std::optional<Command> command;
    } cases[] = {
        {{}, Kind::runTray, std::nullopt},
        {{"area"}, Kind::runCommand, Command::area},
        {{"window"}, Kind::runCommand, Command::window},
        {{"full"}, Kind::runCommand, Command::full},
        {{"full-delayed"}, Kind::runCommand, Command::fullDelayed},
        {{"scroll"}, Kind::runCommand, Command::scroll},
        {{"history"}, Kind::runCommand, Command::history},
        {{"pin"}, Kind::runCommand, Command::pin},
        {{"text"}, Kind::runCommand, Command::text},
        {{"--help"}, Kind::help, std::nullopt},
        {{"--version"}, Kind::version, std::nullopt},
        {{"Full"}, Kind::error, std::nullopt},
        {{"full", "area"}, Kind::error, std::nullopt},
        {{"--full"}, Kind::error, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto inv = CommandLine::parse(c.args);
        const std::string shown = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(inv.kind, c.kind) << shown;
        EXPECT_EQ(inv.command, c.command) << shown;
        // An error text must be there exactly when the kind is error, so help and version have to
        // leave it empty.
        EXPECT_EQ(inv.error.empty(), c.kind != Kind::error) << shown;
    }
}

TEST(CommandLine, MessagesRoundTripAndAnythingElseIsRefused)
{
    for (Command c : {Command::area, Command::window, Command::full, Command::fullDelayed, Command::scroll,
                      Command::history, Command::pin, Command::text}) {
        // The result has two layers: the outer optional says whether the line is a message at all,
        // the inner one whether it names a command. A message without a command is still valid, as
        // the ping below shows.
        const auto parsed = CommandLine::parseMessage(CommandLine::message(c));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, std::optional<Command>(c));
    }
    const auto ping = CommandLine::parseMessage(CommandLine::message(std::nullopt));
    ASSERT_TRUE(ping);
    EXPECT_FALSE(*ping);
    // Among these are a line without its newline, a different number after the slash, an unknown
    // command, text after the newline and a command in capitals.
    for (const char* bad : {"", "quorvel/1 full", "quorvel/2 full\n", "quorvel/1 rm -rf\n", "quorvel/1 full\nx\n",
                            "quorvel/1 FULL\n", "hello\n"})
        EXPECT_FALSE(CommandLine::parseMessage(bad)) << bad;
    EXPECT_FALSE(CommandLine::parseMessage("quorvel/1 " + std::string(100, 'a') + "\n")) << "oversized";
    // A line with a NUL inside is no message, however it ends.
    EXPECT_FALSE(CommandLine::parseMessage(std::string_view("quorvel/1 full\0\n", 16)));
}

class CommandDispatch : public test::AppFixture {};

// Hidden windows are left out, so the result counts only pins that are on show at the time of the
// call.
std::vector<QWidget*> shownPins()
{
    std::vector<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral("Quorvel Pin") && w->isVisible())
            shown.push_back(w);
    return shown;
}

TEST_F(CommandDispatch, FullStartsAtOnceAndFullDelayedWaits)
{
    app->perform(Command::full);
    p.mainQueue.drain();
    EXPECT_EQ(p.capture.requests.size(), 1u);
    app->perform(Command::fullDelayed);
    // This brackets the delay: at 4.9 seconds there is still one request, and by 5.2 the second
    // has been made.
    p.mainQueue.advance(4.9);
    EXPECT_EQ(p.capture.requests.size(), 1u);
    p.mainQueue.advance(0.3);
    EXPECT_EQ(p.capture.requests.size(), 2u);
}

// `quorvel pin` works on the newest capture in the history; with none, the
// instance turns it down, and the command says why.
TEST_F(CommandDispatch, PinTakesTheNewestCaptureAndIsRefusedWithoutOne)
{
    const auto pinned = shownPins;
    EXPECT_FALSE(app->canPerform(Command::pin));
    EXPECT_TRUE(app->canPerform(Command::area));
    EXPECT_EQ(CommandLine::refusal(Command::pin), "Quorvel has no capture to pin yet.\n");

    // The width also serves as the time offset, so the 50-pixel image is 20 seconds newer than the
    // 30-pixel one.
    for (const int width : {30, 50})
        ASSERT_TRUE(app->history()->add(ScaledImage{Image::create(width, 20), 2.0, nullptr},
                                        QDateTime::currentDateTimeUtc().addSecs(width)));
    ASSERT_TRUE(app->canPerform(Command::pin));
    app->perform(Command::pin);
    p.mainQueue.drain(); // read off the main thread
    ASSERT_EQ(pinned().size(), 1u);
    // At scale 2, 50 by 20 pixels are 25 by 10 points, and the window is 2 larger each way. The
    // older image would give 17 by 12.
    EXPECT_EQ(pinned().front()->size(), QSize(25 + 2, 10 + 2)) << "the newest, at its size in points";
    app.reset();
    EXPECT_TRUE(pinned().empty()) << "pins go with the program";
}

// A pin asked for right after the capture key (a second shortcut, a script)
// takes the capture just made, whose history copy is written last, and not
// the one before it; with none before, it is not refused either.
TEST_F(CommandDispatch, PinRightAfterACaptureTakesThatCapture)
{
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "after an earlier capture" : "the first capture");
        app.reset(); // and its pins with it
        app = std::make_unique<AppDelegate>(p.platform);
        // The second round expects a single entry, so what the first round left in the folder has
        // to go.
        QDir(app->history()->directory()).removeRecursively();
        if (earlier) {
            ASSERT_TRUE(app->history()->add(ScaledImage{Image::create(30, 20), 2.0, nullptr},
                                            QDateTime::currentDateTimeUtc().addSecs(-60)));
        }
        app->perform(Command::full);
        ASSERT_TRUE(app->canPerform(Command::pin));
        // The queue is not drained between the capture and the pin, so tasks the capture has
        // queued are still waiting when the pin is asked for.
        app->perform(Command::pin);
        p.mainQueue.advance(1);
        p.mainQueue.drain();
        ASSERT_EQ(app->history()->entries().size(), earlier ? 2u : 1u);
        ASSERT_EQ(shownPins().size(), 1u);
        // The earlier image, 30 by 20 pixels at scale 2, would make a pin of 17 by 12, so another
        // size means it was not the one taken.
        EXPECT_NE(shownPins().front()->size(), QSize(15 + 2, 10 + 2)) << "the capture before";
    }
}
