/*
 * Pins down the geometry and copying of a mark, and the tables that turn a markup tool into a kind
 * of mark. A mark's box comes from its points and line width, and for text from the character
 * count and font size as well; hit testing is checked at the edges of such a box. Moves and copies
 * are checked mainly for what must stay unchanged: the style after a move, the original after a
 * copy.
 */
#include "markup/Annotation.h"
#include "markup/MarkupTool.h"

#include <gtest/gtest.h>

using namespace quorvel;
using Kind = Annotation::Kind;

namespace {

struct BoxRow {
    const char* name;
    Kind kind;
    std::vector<QPointF> points;
    double lineWidth;
    QString text;
    double fontSize;
    QRectF expected;
};

class BoundingBox : public ::testing::TestWithParam<BoxRow> {};

// The line width is added on every side: the arrow's extent, 10 to 110 by 20 to 70, with width 4
// becomes x 6, y 16, 108 × 58. Text spans 0.6 of the font size per character and 1.4 in height
// from its one point, so Hello at 40 is 120 × 56, or 136 × 72 with 8 all round. Without points the
// box is empty whatever the width.
TEST_P(BoundingBox, IsThePointsExtentGrownByTheLineWidth)
{
    const BoxRow& r = GetParam();
    const Annotation a(r.kind, r.points, Qt::red, r.lineWidth, r.text, r.fontSize);
    const QRectF box = a.boundingBox();
    EXPECT_DOUBLE_EQ(box.x(), r.expected.x());
    EXPECT_DOUBLE_EQ(box.y(), r.expected.y());
    EXPECT_NEAR(box.width(), r.expected.width(), 1e-9);
    EXPECT_NEAR(box.height(), r.expected.height(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BoundingBox,
    ::testing::Values(
        BoxRow{"arrow", Kind::arrow, {{10, 20}, {110, 70}}, 4, {}, 0, {6, 16, 108, 58}},
        BoxRow{"rectangleEitherCorner", Kind::rectangle, {{300, 200}, {100, 50}}, 2, {}, 0, {98, 48, 204, 154}},
        BoxRow{"oval", Kind::oval, {{0, 0}, {40, 30}}, 1, {}, 0, {-1, -1, 42, 32}},
        BoxRow{"line", Kind::line, {{5, 5}, {5, 5}}, 2, {}, 0, {3, 3, 4, 4}},
        BoxRow{"freehand", Kind::freehand, {{10, 10}, {30, 5}, {20, 40}}, 3, {}, 0, {7, 2, 26, 41}},
        BoxRow{"onePointHighlight", Kind::highlight, {{50, 60}}, 4, {}, 0, {46, 56, 8, 8}},
        BoxRow{"textFiveCharacters", Kind::text, {{100, 50}}, 8, QStringLiteral("Hello"), 40, {92, 42, 136, 72}},
        BoxRow{"textOneCharacter", Kind::text, {{0, 0}}, 0, QStringLiteral("x"), 28, {0, 0, 16.8, 39.2}},
        // A combining accent belongs to its letter: two characters on screen.
        BoxRow{"textCountsWhatTheUserSees", Kind::text, {{0, 0}}, 0, QStringLiteral("e\u0301a"), 10, {0, 0, 12, 14}},
        BoxRow{"noPoints", Kind::freehand, {}, 5, {}, 0, {0, 0, 0, 0}}),
    [](const auto& param) { return std::string(param.param.name); });

// Line width 0 makes the box exactly 10 to 20. Its left and top edges belong to it, its right and
// bottom edges do not, so boxes that touch side by side do not both claim their common edge.
TEST(Annotation, HitTestIncludesTheNearEdgesOnly)
{
    const Annotation a(Kind::rectangle, {{10, 10}, {20, 20}}, Qt::red, 0);
    EXPECT_TRUE(a.hitTest({10, 10}));
    EXPECT_TRUE(a.hitTest({15, 19.99}));
    EXPECT_FALSE(a.hitTest({20, 15}));
    EXPECT_FALSE(a.hitTest({15, 20}));
    EXPECT_FALSE(a.hitTest({9.99, 15}));
}

TEST(Annotation, TranslateMovesEveryPointAndNothingElse)
{
    Annotation stroke(Kind::freehand, {{0, 0}, {10, 5}, {20, 30}}, Qt::blue, 3);
    stroke.translate({-10, 5});
    EXPECT_EQ(stroke.points(), (std::vector<QPointF>{{-10, 5}, {0, 10}, {10, 35}}));
    EXPECT_EQ(stroke.lineWidth(), 3);
    EXPECT_EQ(stroke.color(), QColor(Qt::blue));

    Annotation text(Kind::text, {{100, 50}}, Qt::red, 8, QStringLiteral("Hi"), 40);
    text.translate({-10, 5});
    EXPECT_EQ(text.points(), (std::vector<QPointF>{{90, 55}}));
    EXPECT_EQ(text.text(), QStringLiteral("Hi"));
}

TEST(Annotation, ACopyIsSeparateFromItsOriginal)
{
    const auto original = std::make_shared<Annotation>(Kind::highlight, std::vector<QPointF>{{1, 2}, {3, 4}},
                                                       QColor(1, 2, 3, 200), 6, QString(), 0);
    const AnnotationPtr copy = original->copy();
    ASSERT_NE(copy.get(), original.get());
    EXPECT_EQ(copy->kind(), original->kind());
    EXPECT_EQ(copy->points(), original->points());
    EXPECT_EQ(copy->color(), original->color());
    EXPECT_EQ(copy->lineWidth(), original->lineWidth());
    // Moving and appending both change the copy's points; either would show in the original if the
    // two shared them.
    copy->translate({100, 100});
    copy->appendPoint({9, 9});
    EXPECT_EQ(original->points(), (std::vector<QPointF>{{1, 2}, {3, 4}}));
}

// Tool numbers run from 0 to 11 without gaps and equal the index in all, so adding or moving a
// tool touches both; the numbers outside give an empty result.
TEST(MarkupTool, FromIntegersGivesTheToolsInToolbarOrderAndNothingElse)
{
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(MarkupTools::fromInt(i)) << i;
        EXPECT_EQ(int(*MarkupTools::fromInt(i)), i);
        EXPECT_EQ(MarkupTools::all[std::size_t(i)], *MarkupTools::fromInt(i));
    }
    for (int bad : {-1, 12, 100})
        EXPECT_FALSE(MarkupTools::fromInt(bad)) << bad;
}

// Tools that span two corners or ends start with two points, while pen and highlighter start with
// one and grow. select and text map to freehand as well, so the kind alone does not tell which
// tool is active.
TEST(MarkupTool, KindsAndStartPoints)
{
    const std::vector<std::tuple<MarkupTool, Kind, int>> table = {
        {MarkupTool::arrow, Kind::arrow, 2},         {MarkupTool::rectangle, Kind::rectangle, 2},
        {MarkupTool::oval, Kind::oval, 2},           {MarkupTool::line, Kind::line, 2},
        {MarkupTool::pen, Kind::freehand, 1},        {MarkupTool::highlighter, Kind::highlight, 1},
        {MarkupTool::select, Kind::freehand, 1},     {MarkupTool::text, Kind::freehand, 1},
        {MarkupTool::step, Kind::step, 1},           {MarkupTool::crop, Kind::crop, 2},
        {MarkupTool::pixelate, Kind::pixelate, 2},   {MarkupTool::blackout, Kind::blackout, 2},
    };
    for (const auto& [tool, kind, points] : table) {
        EXPECT_EQ(MarkupTools::kindFor(tool), kind) << int(tool);
        EXPECT_EQ(MarkupTools::startPointCount(MarkupTools::kindFor(tool)), points) << int(tool);
    }
    EXPECT_EQ(MarkupTools::title(MarkupTool::select), QStringLiteral("Select / Move"));
    EXPECT_EQ(MarkupTools::title(MarkupTool::pen), QStringLiteral("Freehand"));
}

} // namespace
