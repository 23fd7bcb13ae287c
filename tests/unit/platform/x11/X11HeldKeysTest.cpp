// A held hot key is one press, with or without detectable auto-repeat.
#include "platform/x11/X11HeldKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel;

namespace {
struct KeyEvent {
    char kind; // 'p' press, 'r' release
    xcb_keycode_t key;
    xcb_timestamp_t time;
};

struct HeldCase {
    const char* name;
    std::vector<KeyEvent> events;
    int presses;
};
} // namespace

class X11HeldKeysCount : public ::testing::TestWithParam<HeldCase> {};

TEST_P(X11HeldKeysCount, CountsOnePressPerHold)
{
    X11HeldKeys held;
    int presses = 0;
    for (const KeyEvent& e : GetParam().events) {
        if (e.kind == 'p')
            presses += held.press(e.key, e.time) ? 1 : 0;
        else
            held.release(e.key, e.time);
    }
    EXPECT_EQ(presses, GetParam().presses);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, X11HeldKeysCount,
    ::testing::Values(
        HeldCase{"detectableRepeat", {{'p', 12, 100}, {'p', 12, 600}, {'p', 12, 640}, {'r', 12, 700}}, 1},
        // Without XKB's help each repeat is a release and a press at one moment.
        HeldCase{"releasePressPairs",
                 {{'p', 12, 100}, {'r', 12, 600}, {'p', 12, 600}, {'r', 12, 640}, {'p', 12, 640}, {'r', 12, 700}},
                 1},
        HeldCase{"twoTaps", {{'p', 12, 100}, {'r', 12, 150}, {'p', 12, 300}, {'r', 12, 350}}, 2},
        HeldCase{"tapAfterARepeatedHold",
                 {{'p', 12, 100}, {'r', 12, 600}, {'p', 12, 600}, {'r', 12, 640}, {'p', 12, 900}}, 2},
        HeldCase{"twoKeysHeldTogether", {{'p', 12, 100}, {'p', 13, 120}, {'p', 12, 600}, {'p', 13, 620}}, 2},
        HeldCase{"aStrayReleaseChangesNothing", {{'r', 12, 50}, {'p', 12, 50}, {'p', 12, 600}}, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(X11HeldKeys, ANewMappingForgetsHeldKeys)
{
    X11HeldKeys held;
    EXPECT_TRUE(held.press(12, 100));
    held.clear(); // the release may come from a key that no longer carries the symbol
    EXPECT_TRUE(held.press(12, 900));
}
