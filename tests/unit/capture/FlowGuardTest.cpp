/*
 * Checks that the guard lets one flow run at a time and frees itself however that flow ends. A
 * flow lasts as long as its ticket: begin raises the flag at once, the body receives the ticket
 * from the queue, and dropping the ticket runs the clean-ups and clears the flag. The other tests
 * cover what holds a body back or refuses it.
 */
#include "capture/FlowGuard.h"

#include "support/FakePlatform.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorvel;

namespace {
struct Guarded {
    // Declared before the guard, which is built from its members and so must be destroyed first.
    test::FakePlatform p;
    FlowGuard guard{p.capture, p.mainQueue};
};
} // namespace

// However a flow ends, the next command is accepted and the clean-ups ran once, newest first.
struct EndCase {
    const char* name;
    void (*end)(FlowTicketPtr& held, test::VirtualMainQueue& queue);
};

class FlowGuardEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(FlowGuardEnds, EveryWayOutClearsTheFlag)
{
    Guarded g;
    FlowTicketPtr held;
    std::vector<int> cleaned;
    ASSERT_TRUE(g.guard.begin([&](FlowTicketPtr ticket) {
        ticket->onEnd([&] { cleaned.push_back(1); });
        ticket->onEnd([&] { cleaned.push_back(2); });
        // Moving the ticket out of the body keeps the flow running after the body returns;
        // otherwise it would end right there.
        held = std::move(ticket);
    }));
    EXPECT_TRUE(g.guard.isActive());
    EXPECT_FALSE(g.guard.begin([](FlowTicketPtr) { ADD_FAILURE() << "a second flow ran"; }));
    g.p.mainQueue.drain();
    ASSERT_TRUE(held);
    GetParam().end(held, g.p.mainQueue);
    g.p.mainQueue.drain();
    EXPECT_FALSE(g.guard.isActive());
    EXPECT_EQ(cleaned, (std::vector<int>{2, 1}));
    EXPECT_TRUE(g.guard.begin([](FlowTicketPtr) {}));
}

// In callbackDropped the closure owns the ticket, so resetting the pointer destroys both without
// the closure ever being called. In exception the ticket sits in a local, and unwinding the stack
// releases it before the handler is entered.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlowGuardEnds,
    ::testing::Values(
        EndCase{"completion", [](FlowTicketPtr& held, test::VirtualMainQueue&) { held.reset(); }},
        EndCase{"callbackDropped",
                [](FlowTicketPtr& held, test::VirtualMainQueue& queue) {
                    // A pending answer holds the ticket and is then dropped unanswered.
                    auto pending = std::make_shared<std::function<void()>>([t = std::move(held)] {});
                    queue.async([] {});
                    pending.reset();
                }},
        EndCase{"exception",
                [](FlowTicketPtr& held, test::VirtualMainQueue&) {
                    try {
                        FlowTicketPtr local = std::move(held);
                        throw std::runtime_error("flow failed");
                    } catch (const std::runtime_error&) {
                    }
                }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FlowGuard, TheBodyWaitsUntilTheThumbnailIsGone)
{
    Guarded g;
    std::function<void()> gone;
    g.guard.setThumbnailRemover([&](std::function<void()> then) { gone = std::move(then); });
    bool ran = false;
    ASSERT_TRUE(g.guard.begin([&](FlowTicketPtr) { ran = true; }));
    g.p.mainQueue.drain();
    EXPECT_FALSE(ran) << "the capture must not start while the thumbnail may still be on screen";
    ASSERT_TRUE(gone);
    // The remover decides when the body may go on: it is handed a continuation, and draining the
    // queue without calling that changes nothing.
    gone();
    g.p.mainQueue.drain();
    EXPECT_TRUE(ran);
}

TEST(FlowGuard, WithoutAccessNothingStartsAndTheFlagStaysClear)
{
    Guarded g;
    g.p.capture.allowed = false;
    EXPECT_FALSE(g.guard.begin([](FlowTicketPtr) { ADD_FAILURE(); }));
    g.p.mainQueue.drain();
    EXPECT_FALSE(g.guard.isActive());
    EXPECT_EQ(g.p.capture.accessRequests, 1);
}
