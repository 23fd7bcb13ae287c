#include "platform/x11/X11PointerPositions.h"

#include <xcb/xinput.h>

#include <gtest/gtest.h>

using namespace quorvel;
using Event = PointerPositions::Event;

namespace {
constexpr std::uint8_t kInput = 131;

void core(X11PointerPositions& p, std::uint8_t type, xcb_timestamp_t time, int x, int y)
{
    xcb_button_press_event_t e{}; // a motion event has the same layout
    e.response_type = type;
    e.time = time;
    e.root_x = std::int16_t(x);
    e.root_y = std::int16_t(y);
    EXPECT_FALSE(p.nativeEventFilter("xcb_generic_event_t", &e, nullptr)) << "Qt must still see the event";
}

void input(X11PointerPositions& p, std::uint16_t type, xcb_timestamp_t time, double x, double y,
           std::uint8_t extension = kInput)
{
    xcb_input_button_press_event_t e{};
    e.response_type = XCB_GE_GENERIC;
    e.extension = extension;
    e.event_type = type;
    e.time = time;
    e.root_x = xcb_input_fp1616_t(x * 65536);
    e.root_y = xcb_input_fp1616_t(y * 65536);
    EXPECT_FALSE(p.nativeEventFilter("xcb_generic_event_t", &e, nullptr));
}
} // namespace

// Qt reads a run of events before delivering them, and at 1.5 its rounded
// points put each up to three quarters of a pixel off: every delivered event
// finds its own pixel by kind, time and nearness, and nothing else.
TEST(X11PointerPositions, MatchesEachDeliveredEventToItsOwnPixel)
{
    X11PointerPositions p(kInput);
    input(p, XCB_INPUT_BUTTON_PRESS, 1000, 202, 151);
    input(p, XCB_INPUT_MOTION, 1000, 203, 152);
    input(p, XCB_INPUT_MOTION, 1000, 452, 301);
    input(p, XCB_INPUT_BUTTON_RELEASE, 1001, 703.75, 452);
    core(p, XCB_MOTION_NOTIFY, 1002, 1602, 120);
    core(p, XCB_BUTTON_PRESS | 0x80, 1003, 10, 20); // sent by a client: the same to Qt
    input(p, XCB_INPUT_MOTION, 1004, 50, 50, kInput + 1); // another extension's event

    struct Row {
        const char* what;
        Event event;
        quint64 time;
        QPointF estimate; // as Qt's whole points give it
        std::optional<QPoint> expected;
    } rows[] = {
        {"the press of a run, not the motion after it", Event::press, 1000, {202.5, 151.5}, QPoint(202, 151)},
        {"of two motions in one millisecond, the nearer", Event::move, 1000, {202.5, 151.5}, QPoint(203, 152)},
        {"the other", Event::move, 1000, {451.5, 301.5}, QPoint(452, 301)},
        {"XInput's fixed point, to its pixel", Event::release, 1001, {703.5, 451.5}, QPoint(703, 452)},
        {"a core motion", Event::move, 1002, {1602, 120}, QPoint(1602, 120)},
        {"a core press", Event::press, 1003, {10, 20}, QPoint(10, 20)},
        {"no event of that kind then", Event::release, 1000, {202.5, 151.5}, std::nullopt},
        {"no event at that time", Event::move, 999, {203, 152}, std::nullopt},
        {"one too far from Qt's position", Event::move, 1002, {1605, 120}, std::nullopt},
        {"another extension's", Event::move, 1004, {50, 50}, std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(p.exact(r.event, r.time, r.estimate, 1.75), r.expected) << r.what;
}

TEST(X11PointerPositions, KeepsTheLastEventsAndTheServersWrappingTime)
{
    X11PointerPositions p(std::uint8_t(0));
    core(p, XCB_MOTION_NOTIFY, 5, 1, 1);
    for (std::size_t i = 0; i < X11PointerPositions::kKept; ++i)
        core(p, XCB_MOTION_NOTIFY, xcb_timestamp_t(10 + i), int(i), 0);
    EXPECT_EQ(p.exact(Event::move, 5, {1, 1}, 1), std::nullopt) << "older than the kept events";
    EXPECT_EQ(p.exact(Event::move, 10, {0, 0}, 1), QPoint(0, 0));
    // Qt's 64-bit time of an event is the server's 32-bit one.
    core(p, XCB_BUTTON_RELEASE, 0xFFFFFFFFu, 7, 8);
    EXPECT_EQ(p.exact(Event::release, 0xFFFFFFFFull, {7, 8}, 1), QPoint(7, 8));
    // Without XInput, a generic event is nobody's pointer.
    input(p, XCB_INPUT_MOTION, 20, 3, 3, 0);
    EXPECT_EQ(p.exact(Event::move, 20, {3, 3}, 1), std::nullopt);
}
