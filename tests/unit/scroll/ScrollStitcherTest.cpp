#include "scroll/ScrollStitcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace quorvel;
using Result = ScrollStitcher::AppendResult;

namespace {

void setGrey(Image& img, int x, int y, std::uint8_t v)
{
    const std::uint32_t px = 0xFF000000u | (std::uint32_t(v) << 16) | (std::uint32_t(v) << 8) | v;
    std::memcpy(img.mutableRow(y) + x * 4, &px, 4);
}

// A tall page of "text": lines of 14 rows of ink noise with 4 blank rows between them.
Image textPage(int w, int h, unsigned seed = 1)
{
    Image img = Image::create(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setGrey(img, x, y, y % 18 < 14 ? std::uint8_t(rng() % 256) : 255);
    return img;
}

Image rowsOf(const Image& src, int top, int height)
{
    return src.subImage({0, top, src.width(), height});
}

Image filled(int w, int h, std::uint8_t v)
{
    Image img = Image::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setGrey(img, x, y, v);
    return img;
}

} // namespace

struct CreationCase {
    int width, height, requested;
    bool created;
    int columns, maxTotal;
};

class StitcherCreation : public ::testing::TestWithParam<CreationCase> {};

TEST_P(StitcherCreation, NeedsEightByHundredTwentyPixels)
{
    const CreationCase& c = GetParam();
    auto s = ScrollStitcher::create(filled(c.width, c.height, 100), c.requested);
    ASSERT_EQ(bool(s), c.created);
    if (!s)
        return;
    EXPECT_EQ(s->columns(), c.columns);
    EXPECT_EQ(s->maxTotalHeight(), c.maxTotal);
    EXPECT_EQ(s->totalHeight(), c.height);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StitcherCreation,
                         ::testing::Values(CreationCase{8, 120, 24000, true, 8, 24000},
                                           CreationCase{8, 119, 24000, false, 0, 0},
                                           CreationCase{7, 120, 24000, false, 0, 0},
                                           CreationCase{40, 200, 24000, true, 40, 24000},
                                           CreationCase{1280, 120, 24000, true, 64, 24000},
                                           CreationCase{64, 500, 100, true, 64, 500}));

TEST(ScrollStitcher, BucketsCoverTheRowWithoutGaps)
{
    // 1280 wide: 64 buckets of 20 pixels; bucket c holds grey 3c.
    Image wide = Image::create(1280, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 1280; ++x)
            setGrey(wide, x, y, std::uint8_t((x / 20) * 3));
    auto sig = ScrollStitcher::signature(wide, 64);
    ASSERT_TRUE(sig);
    ASSERT_EQ(sig->size(), 128u);
    for (int c = 0; c < 64; ++c)
        EXPECT_EQ((*sig)[std::size_t(64 + c)], 3 * c) << c;

    // 40 wide: one pixel a bucket.
    Image narrow = Image::create(40, 1);
    for (int x = 0; x < 40; ++x)
        setGrey(narrow, x, 0, std::uint8_t(x * 6));
    sig = ScrollStitcher::signature(narrow, 40);
    ASSERT_TRUE(sig);
    for (int c = 0; c < 40; ++c)
        EXPECT_EQ((*sig)[std::size_t(c)], 6 * c);

    // 3 pixels in 2 buckets: [0,1) and [1,3), the mean rounded down.
    Image odd = Image::create(3, 1);
    setGrey(odd, 0, 0, 10);
    setGrey(odd, 1, 0, 20);
    setGrey(odd, 2, 0, 25);
    sig = ScrollStitcher::signature(odd, 2);
    ASSERT_TRUE(sig);
    EXPECT_EQ((*sig)[0], 10);
    EXPECT_EQ((*sig)[1], 22);
}

TEST(ScrollStitcher, SameFrameIsUnchangedAndAShiftAppendsTheRevealedRows)
{
    const Image page = textPage(300, 1000);
    auto s = ScrollStitcher::create(rowsOf(page, 0, 400), 24000);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->append(rowsOf(page, 0, 400)), Result::unchanged());
    const Image moved = rowsOf(page, 37, 400);
    EXPECT_EQ(s->append(moved), Result::appended(37));
    ASSERT_EQ(s->slices().size(), 2u);
    EXPECT_TRUE(s->slices()[1].samePixels(rowsOf(moved, 400 - 37, 37)));
    EXPECT_EQ(s->slices()[1].row(0), moved.row(400 - 37)) << "the strip is a view of the frame";
    EXPECT_EQ(s->totalHeight(), 437);
}

TEST(ScrollStitcher, ComposeBeforeAnyAppendIsTheFirstFrameItself)
{
    const Image first = textPage(64, 200);
    auto s = ScrollStitcher::create(first, 24000);
    ASSERT_TRUE(s);
    const auto composed = s->compose();
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->row(0), first.row(0));
}

struct RejectCase {
    const char* name;
    Image next;
    Result expected;
};

TEST(ScrollStitcher, FramesNoShiftExplainsAreNotAppended)
{
    const Image page = textPage(200, 2000);
    // A page mostly blank: rows agree without any shift.
    Image sparse = filled(200, 2000, 255);
    for (int y = 0; y < 2000; y += 97)
        for (int x = 0; x < 200; ++x)
            setGrey(sparse, x, y, std::uint8_t(x));
    const RejectCase cases[] = {
        {"too far", rowsOf(page, 360, 400), Result::misaligned()},
        {"other content", rowsOf(textPage(200, 400, 99), 0, 400), Result::misaligned()},
        {"other size", rowsOf(page, 10, 399), Result::misaligned()},
        {"mostly equal rows", rowsOf(sparse, 700, 400), Result::unchanged()},
    };
    for (const RejectCase& c : cases) {
        const Image& firstSource = std::string(c.name) == "mostly equal rows" ? sparse : page;
        auto s = ScrollStitcher::create(rowsOf(firstSource, 0, 400), 24000);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->append(c.next), c.expected) << c.name;
        EXPECT_EQ(s->slices().size(), 1u) << c.name;
    }
}

TEST(ScrollStitcher, TiedShiftsResolveToTheSmaller)
{
    // Distinct rows, except that every row 8k + 20 repeats row 8k + 10: sampled
    // every eighth row, shifts 10 and 20 match equally; only 10 is true.
    Image page = textPage(128, 420, 5);
    for (int k = 0; 8 * k + 20 < 420; ++k)
        std::memcpy(page.mutableRow(8 * k + 20), page.row(8 * k + 10), 128 * 4);
    auto s = ScrollStitcher::create(rowsOf(page, 0, 400), 24000);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->append(rowsOf(page, 10, 400)), Result::appended(10));
}

TEST(ScrollStitcher, TheHeightBudgetCutsTheLastStrip)
{
    const int H = 400;
    const Image page = textPage(16, 24100, 3);
    auto s = ScrollStitcher::create(rowsOf(page, 0, H), 24000);
    ASSERT_TRUE(s);
    int offset = 0;
    while (s->totalHeight() < 23990) {
        const int step = std::min(300, 23990 - s->totalHeight());
        offset += step;
        ASSERT_EQ(s->append(rowsOf(page, offset, H)), Result::appended(step)) << "at " << offset;
    }
    EXPECT_EQ(s->append(rowsOf(page, offset + 30, H)), Result::full());
    EXPECT_EQ(s->totalHeight(), 24000);
    EXPECT_TRUE(s->slices().back().samePixels(rowsOf(page, offset + H, 10))) << "the top 10 of the 30 new rows";
    EXPECT_EQ(s->append(filled(3, 3, 0)), Result::full()) << "full at once, whatever the frame";
}

TEST(ScrollStitcher, ASimulatedSessionComposesBackToTheSource)
{
    const int W = 200, H = 600;
    const Image page = textPage(W, 12000, 11);
    std::mt19937 rng(2024);
    auto s = ScrollStitcher::create(rowsOf(page, 0, H), 24000);
    ASSERT_TRUE(s);
    int offset = 0;
    for (int frame = 1; frame < 30; ++frame) {
        if (frame % 7 == 0) { // the user paused: the same frame again
            EXPECT_EQ(s->append(rowsOf(page, offset, H)), Result::unchanged());
            continue;
        }
        const int step = 1 + int(rng() % 300);
        offset += step;
        ASSERT_EQ(s->append(rowsOf(page, offset, H)), Result::appended(step)) << "frame " << frame;
    }
    const auto composed = s->compose();
    ASSERT_TRUE(composed);
    EXPECT_TRUE(composed->samePixels(rowsOf(page, 0, offset + H)));
}

// A frame taken while the program was still drawing the rows it revealed is
// appended as it was; the next frame of the same view puts the drawn rows in
// its place, below the first frame and never in it.
TEST(ScrollStitcher, TheNewestFrameOfTheLastViewReplacesRowsDrawnLate)
{
    const Image page = textPage(300, 1000);
    const int H = 400;
    // The view moved 37 rows; its new rows are still blank.
    Image half = filled(300, H, 255);
    for (int y = 0; y < H - 37; ++y)
        std::memcpy(half.mutableRow(y), page.row(37 + y), 300 * 4);

    auto s = ScrollStitcher::create(rowsOf(page, 0, H), 24000);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->append(half), Result::appended(37));
    EXPECT_EQ(s->append(rowsOf(page, 37, H)), Result::unchanged());
    auto composed = s->compose();
    ASSERT_TRUE(composed);
    EXPECT_TRUE(composed->samePixels(rowsOf(page, 0, H + 37))) << "the bottom is the last view as drawn";

    // And the scrolling goes on from the drawn view.
    EXPECT_EQ(s->append(rowsOf(page, 80, H)), Result::appended(43));
    composed = s->compose();
    ASSERT_TRUE(composed);
    EXPECT_TRUE(composed->samePixels(rowsOf(page, 0, H + 80)));
}
