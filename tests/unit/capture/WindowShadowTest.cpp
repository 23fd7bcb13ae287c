/*
 * Checks the canvas size, window position and shadow strength that compositing gives an opaque
 * white window at scale 2.
 */
#include "capture/WindowShadow.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;

TEST(WindowShadow, ShadowAddsFortyPointsEachSide)
{
    Image window = Image::create(800, 600);
    for (int y = 0; y < 600; ++y)
        std::memset(window.mutableRow(y), 0xFF, 800 * 4);
    const auto shadowed = WindowShadow::composite(window, 2.0);
    ASSERT_TRUE(shadowed);
    // 40 points at scale 2 are 80 pixels a side: 800 + 160 = 960 and 600 + 160 = 760.
    EXPECT_EQ(shadowed->width(), 960);
    EXPECT_EQ(shadowed->height(), 760);
    auto alpha = [&](int x, int y) { return shadowed->row(y)[x * 4 + 3]; };
    EXPECT_EQ(shadowed->pixel(80, 80), 0xFFFFFFFFu) << "the window sits at the pad";
    EXPECT_EQ(alpha(0, 0), 0) << "corners stay clear";
    EXPECT_GT(alpha(480, 700), alpha(480, 40)) << "the shadow falls downwards";
    EXPECT_LE(alpha(480, 700), 115) << "at most 45 % black";
}
