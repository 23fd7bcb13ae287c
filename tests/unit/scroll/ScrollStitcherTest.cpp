#include "scroll/ScrollStitcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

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
    EXPECT_NE(s->slices()[1].row(0), moved.row(400 - 37)) << "the strip is a copy, so the frame can go";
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
    Image first, next;
    Result expected;
};

TEST(ScrollStitcher, FramesNoShiftExplainsAreNotAppended)
{
    const Image page = textPage(200, 2000);
    // A page mostly blank, its rare lines all different: rows agree without any shift.
    Image sparse = filled(200, 2000, 255);
    for (int y = 0; y < 2000; y += 97)
        for (int x = 0; x < 200; ++x)
            setGrey(sparse, x, y, std::uint8_t((x + y) % 256));
    // Caught mid-change: the top half already moved 40 rows, the bottom 120.
    Image torn = Image::create(200, 400);
    for (int y = 0; y < 400; ++y)
        std::memcpy(torn.mutableRow(y), page.row(y + (y < 200 ? 40 : 120)), 200 * 4);
    // A blank view whose cursor blinks off: a blank overlap pins no shift.
    Image cursor = filled(200, 400, 255);
    for (int y = 5; y < 21; ++y)
        for (int x = 0; x < 8; ++x)
            setGrey(cursor, x, y, 0);
    const Image view = rowsOf(page, 0, 400);
    const RejectCase cases[] = {
        {"too far", view, rowsOf(page, 360, 400), Result::misaligned()},
        {"other content", view, rowsOf(textPage(200, 400, 99), 0, 400), Result::misaligned()},
        {"other size", view, rowsOf(page, 10, 399), Result::misaligned()},
        {"mostly equal rows", rowsOf(sparse, 0, 400), rowsOf(sparse, 700, 400), Result::unchanged()},
        {"torn", view, torn, Result::misaligned()},
        {"cursor blink", cursor, filled(200, 400, 255), Result::unchanged()},
    };
    for (const RejectCase& c : cases) {
        auto s = ScrollStitcher::create(c.first, 24000);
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

// A frame taken while the program was halfway through drawing the scrolled
// view: its top rows show the new view, its bottom rows still the old one.
// Its overlap agrees, so its strip is taken; the next frame, of the view as
// drawn, shows that strip was not the page: it is dropped, never kept and
// never the reason the session stops stitching.
struct TornCase {
    const char* name;
    int next; // the next frame's view, in page rows
};

class TornFrame : public ::testing::TestWithParam<TornCase> {};

TEST_P(TornFrame, IsReplacedByTheViewAsDrawn)
{
    const Image page = textPage(300, 2000, 5);
    const int H = 400, moved = 150, drawn = 300; // rows 0 … 299 of the torn frame are the new view's
    Image torn = Image::createUninitialized(300, H);
    for (int y = 0; y < H; ++y)
        std::memcpy(torn.mutableRow(y), page.row(y < drawn ? moved + y : y), 300 * 4);

    auto s = ScrollStitcher::create(rowsOf(page, 0, H), 24000);
    ASSERT_TRUE(s);
    s->append(torn);
    const int next = GetParam().next;
    const Result result = s->append(rowsOf(page, next, H));
    EXPECT_NE(result.kind, ScrollStitcher::AppendKind::misaligned);
    const auto composed = s->compose();
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->height(), H + next);
    EXPECT_TRUE(composed->samePixels(rowsOf(page, 0, H + next)));

    // And the session goes on stitching from there.
    EXPECT_EQ(s->append(rowsOf(page, next + 60, H)), Result::appended(60));
}

INSTANTIATE_TEST_SUITE_P(Views, TornFrame,
                         ::testing::Values(TornCase{"theSameViewDrawnWhole", 150}, TornCase{"scrolledOnFurther", 260}),
                         [](const auto& row) { return std::string(row.param.name); });

// The first frame can be the screen still showing the selection overlay's
// dimmed picture, before the program under it has drawn itself again. Once
// the view as drawn holds still, it is the first frame; once a strip is
// stitched, a view nothing lines up with is the user's too-fast scroll and
// keeps what was stitched.
TEST(ScrollStitcher, AStillViewReplacesAFirstFrameNothingLinesUpWith)
{
    const Image page = textPage(300, 2000, 7);
    const int H = 400;
    Image dimmed = Image::create(300, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 300; ++x)
            setGrey(dimmed, x, y, std::uint8_t(page.row(y)[x * 4] / 2 + 40));

    auto s = ScrollStitcher::create(dimmed, 24000);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->append(rowsOf(page, 0, H)), Result::misaligned()); // still changing: not yet
    EXPECT_EQ(s->append(rowsOf(page, 0, H)), Result::restarted());
    EXPECT_EQ(s->append(rowsOf(page, 60, H)), Result::appended(60));
    auto composed = s->compose();
    ASSERT_TRUE(composed);
    EXPECT_TRUE(composed->samePixels(rowsOf(page, 0, H + 60)));

    // Scrolled too far at once after a strip: the hint stays, the rows stay.
    EXPECT_EQ(s->append(rowsOf(page, 900, H)), Result::misaligned());
    EXPECT_EQ(s->append(rowsOf(page, 900, H)), Result::misaligned());
    EXPECT_EQ(s->append(rowsOf(page, 120, H)), Result::appended(60));
    composed = s->compose();
    ASSERT_TRUE(composed);
    EXPECT_TRUE(composed->samePixels(rowsOf(page, 0, H + 120)));
}

namespace {

constexpr int kPageWidth = 240, kView = 400, kLine = 16;

// 3 × 5 digit glyphs, one bit a pixel, top row first: drawn at twice the size
// they look like a terminal's digits, which differ in a few pixels only.
constexpr std::uint16_t kDigits[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};

void glyph(Image& img, int left, int top, int digit, std::uint8_t ink = 0)
{
    for (int gy = 0; gy < 10; ++gy)
        for (int gx = 0; gx < 6; ++gx)
            if (left + gx < img.width() && top + gy < img.height() &&
                (kDigits[digit] >> (14 - (gy / 2) * 3 - gx / 2) & 1))
                setGrey(img, left + gx, top + gy, ink);
}

// Characters of 8 pixels, lines of 16 rows (10 of ink).
void text(Image& img, int column, int top, const std::string& chars)
{
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (chars[i] >= '0' && chars[i] <= '9')
            glyph(img, (column + int(i)) * 8, top + 3, chars[i] - '0');
}

using PageMaker = std::function<Image(int height)>;

// "row 0001  the quick brown fox … 0007": lines alike but for four digits.
Image numberedLines(int h)
{
    Image img = filled(kPageWidth, h, 255);
    for (int line = 0; line * kLine < h; ++line) {
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04d", line % 10000);
        text(img, 0, line * kLine, std::string("1") + digits + "  31415926535 89793 0007");
    }
    return img;
}

Image code(int h)
{
    Image img = filled(kPageWidth, h, 255);
    std::mt19937 rng(3);
    for (int line = 0; line * kLine < h; ++line) {
        if (rng() % 6 == 0)
            continue; // a blank line between blocks
        std::string chars;
        for (int n = 4 + int(rng() % 20); n > 0; --n)
            chars += char('0' + rng() % 10);
        text(img, int(rng() % 5) * 4, line * kLine, chars);
    }
    return img;
}

// Cells of 20 × 60 pixels between grid lines, each holding its row's number.
Image spreadsheet(int h)
{
    Image img = filled(kPageWidth, h, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < kPageWidth; ++x)
            if (y % 20 == 0 || x % 60 == 0)
                setGrey(img, x, y, 190);
    for (int row = 0; row * 20 < h; ++row)
        for (int cell = 0; cell < kPageWidth / 60; ++cell) {
            char digits[12];
            std::snprintf(digits, sizeof digits, "%d", row * 7 + cell);
            for (int i = 0; digits[i]; ++i)
                glyph(img, cell * 60 + 4 + i * 8, row * 20 + 5, digits[i] - '0');
        }
    return img;
}

// Paragraphs apart by runs of up to 40 blank rows, less than any overlap.
Image blankRuns(int h)
{
    Image img = filled(kPageWidth, h, 255);
    std::mt19937 rng(5);
    for (int top = 0; top < h;) {
        for (int n = 1 + int(rng() % 4); n > 0 && top < h; --n, top += kLine) {
            std::string chars;
            for (int k = 10 + int(rng() % 18); k > 0; --k)
                chars += char('0' + rng() % 10);
            text(img, 0, top, chars);
        }
        top += int(rng() % 41);
    }
    return img;
}

Image variedText(int h)
{
    Image img = filled(kPageWidth, h, 255);
    std::mt19937 rng(8);
    for (int line = 0; line * kLine < h; ++line) {
        std::string chars;
        for (int k = 1 + int(rng() % 29); k > 0; --k)
            chars += char(rng() % 4 ? '0' + rng() % 10 : ' ');
        text(img, 0, line * kLine, chars);
    }
    return img;
}

Image noisyPhoto(int h)
{
    Image img = Image::create(kPageWidth, h);
    std::mt19937 rng(13);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < kPageWidth; ++x)
            {
            const double light = 120 + 60 * std::sin(x / 23.0 + y / 41.0) + 40 * std::cos(y / 113.0 - x / 57.0);
            setGrey(img, x, y, std::uint8_t(std::clamp(int(light) + int(rng() % 49) - 24, 0, 255)));
        }
    return img;
}

struct Content {
    const char* name;
    PageMaker make;
};

const Content kContents[] = {
    {"NumberedLines", numberedLines}, {"Code", code},             {"Spreadsheet", spreadsheet},
    {"BlankRuns", blankRuns},         {"VariedText", variedText}, {"NoisyPhoto", noisyPhoto},
};

// Rows the view moves between frames: none, a line, half the view, just under the most an overlap allows.
const int kSteps[] = {0, kLine, kView / 2, kView - 48 - 1};

} // namespace

class StitchedContent : public ::testing::TestWithParam<std::tuple<Content, int>> {};

TEST_P(StitchedContent, ComposesBackToThePageRowForRow)
{
    const auto& [content, step] = GetParam();
    const int frames = 6;
    const Image page = content.make(kView + frames * step);
    auto s = ScrollStitcher::create(rowsOf(page, 0, kView), 24000);
    ASSERT_TRUE(s);
    int offset = 0;
    for (int frame = 1; frame <= frames; ++frame) {
        offset += step;
        const Result expected = step ? Result::appended(step) : Result::unchanged();
        ASSERT_EQ(s->append(rowsOf(page, offset, kView)), expected) << "frame " << frame;
        if (frame == 3) {
            ASSERT_EQ(s->append(rowsOf(page, offset, kView)), Result::unchanged()) << "a pause";
        }
    }
    const auto composed = s->compose();
    ASSERT_TRUE(composed);
    EXPECT_TRUE(composed->samePixels(rowsOf(page, 0, offset + kView)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StitchedContent, ::testing::Combine(::testing::ValuesIn(kContents), ::testing::ValuesIn(kSteps)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "By" + std::to_string(std::get<1>(test.param));
                         });

// Content drawn a little differently in every frame (smooth scrolling,
// dithering) lines up through the signatures; where those may not tell the
// shifts apart (lines alike but for a few digits), a frame is appended at its
// true shift or not at all.
TEST(ScrollStitcher, RedrawnContentIsAppendedOnlyAtItsTrueShift)
{
    struct Case {
        const Content& content;
        bool distinct; // every line its own: the signatures must find the shift
    };
    for (const Case& c : {Case{kContents[0], false}, Case{kContents[4], true}, Case{kContents[5], true}})
        for (int step : {kLine, kView / 2}) {
            const Image page = c.content.make(kView + 4 * step);
            std::mt19937 rng{std::uint32_t(step)};
            auto redrawn = [&](int top) {
                Image frame = Image::create(kPageWidth, kView);
                for (int y = 0; y < kView; ++y)
                    for (int x = 0; x < kPageWidth; ++x) {
                        const int v = page.row(top + y)[x * 4] + int(rng() % 5) - 2;
                        setGrey(frame, x, y, std::uint8_t(std::clamp(v, 0, 255)));
                    }
                return frame;
            };
            auto s = ScrollStitcher::create(redrawn(0), 24000);
            ASSERT_TRUE(s);
            int taken = 0;
            for (int offset = step; offset <= 4 * step; offset += step) {
                const Result r = s->append(redrawn(offset));
                if (c.distinct || r.kind == ScrollStitcher::AppendKind::appended) {
                    EXPECT_EQ(r, Result::appended(offset - taken)) << c.content.name << " at " << offset;
                }
                if (r.kind == ScrollStitcher::AppendKind::appended)
                    taken = offset;
            }
        }
}

// An empty grid lines up at every multiple of its pitch: the shift taken
// adds rows that continue the page, never rows it already holds.
TEST(ScrollStitcher, PeriodicContentNeverRepeatsRows)
{
    Image grid = filled(kPageWidth, 2000, 255);
    for (int y = 0; y < 2000; y += 20)
        for (int x = 0; x < kPageWidth; ++x)
            setGrey(grid, x, y, 190);
    auto s = ScrollStitcher::create(rowsOf(grid, 0, kView), 24000);
    ASSERT_TRUE(s);
    const Result r = s->append(rowsOf(grid, 45, kView));
    ASSERT_EQ(r.kind, ScrollStitcher::AppendKind::appended);
    EXPECT_LE(r.rows, 45);
    const auto composed = s->compose();
    ASSERT_TRUE(composed);
    EXPECT_TRUE(composed->samePixels(rowsOf(grid, 0, s->totalHeight())));
}

// A session keeps the strips it took, not the frames they came from.
TEST(ScrollStitcher, AppendedFramesAreReleased)
{
    const int W = 700; // over a megabyte a frame, so a released frame goes back to the buffer pool
    const Image page = textPage(W, 1000, 21);
    auto ownCopy = [&](int top) {
        Image frame = Image::createUninitialized(W, kView);
        for (int y = 0; y < kView; ++y)
            std::memcpy(frame.mutableRow(y), page.row(top + y), std::size_t(W) * 4);
        return frame;
    };
    Image::releaseRecycledBuffers();
    Image first = ownCopy(0), second = ownCopy(60), third = ownCopy(150);
    auto s = ScrollStitcher::create(first, 24000);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->append(second), Result::appended(60));
    ASSERT_EQ(s->append(third), Result::appended(90));
    second = Image();
    third = Image();
    EXPECT_EQ(Image::recycledBufferCount(), 2u) << "both appended frames were freed";
    const auto composed = s->compose();
    ASSERT_TRUE(composed);
    EXPECT_TRUE(composed->samePixels(rowsOf(page, 0, 150 + kView)));
}
