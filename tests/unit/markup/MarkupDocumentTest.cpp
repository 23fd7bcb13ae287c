/*
 * Pins down the stored form of a set of marks: serialize() turns a MarkupDocument and the image
 * size into JSON bytes, and parse() turns them back or gives an error with a sentence for the
 * user. One test sends marks both ways and compares them value by value, another feeds
 * hand-written JSON, and a table of broken inputs goes through a parameterised test. The last test
 * steps just past the size limits. parse() is handed kImage throughout, so JSON written by hand
 * has to name 1920 by 1080 unless the mismatch is the point.
 */
#include "markup/MarkupDocument.h"

#include <gtest/gtest.h>

using namespace quorvel;
using Kind = Annotation::Kind;

namespace {

const QSize kImage(1920, 1080);

// The colour is translucent (alpha 200) and the width fractional (4.5), so a format that dropped
// alpha or rounded widths would fail the round trip.
AnnotationPtr mark(Kind kind, std::vector<QPointF> points, QString text = {}, double font = 0)
{
    return std::make_shared<Annotation>(kind, std::move(points), QColor(0, 122, 255, 200), 4.5, std::move(text), font);
}

TEST(MarkupDocument, EveryKindRoundTripsWithItsValues)
{
    MarkupDocument doc;
    doc.unfinished = true;
    // The rectangle runs from (10, 10) back to (5, 5) and the line starts at x = -3, so parsing
    // must neither sort corners nor clamp points to the image. The text mark has quotes, a line
    // break and non-ASCII characters, which JSON has to escape or encode.
    doc.marks = {mark(Kind::arrow, {{1.25, 2}, {300, 400.5}}),
                 mark(Kind::rectangle, {{10, 10}, {5, 5}}),
                 mark(Kind::oval, {{0, 0}, {1919, 1079}}),
                 mark(Kind::line, {{-3, 7}, {8, 9}}),
                 mark(Kind::freehand, {{1, 1}, {2, 2}, {3, 5}}),
                 mark(Kind::highlight, {{4, 4}}),
                 mark(Kind::text, {{100, 50}}, QStringLiteral("caf\u00e9 \"quoted\"\n\u2192 two"), 40),
                 mark(Kind::step, {{60, 60}}, {}, 28),
                 mark(Kind::crop, {{100, 100}, {900, 700}}),
                 mark(Kind::pixelate, {{20, 20}, {200, 80}}),
                 mark(Kind::blackout, {{30, 30}, {90, 50}}),
                 mark(Kind::step, {{70, 60}}, {}, 28)};
    // Index 10 is the black-out. On an arrow the same marker is refused, as the proposedArrow row
    // shows.
    doc.marks[10]->setProposed(true);
    // Numbers the steps in list order: the mark at index 7 becomes 1 and the one at index 11
    // becomes 2.
    Annotation::renumberSteps(doc.marks);

    const Result<MarkupDocument> back = MarkupDocument::parse(doc.serialize(kImage), kImage);
    ASSERT_TRUE(back) << back.error().description;
    EXPECT_TRUE(back->unfinished);
    ASSERT_EQ(back->marks.size(), doc.marks.size());
    for (std::size_t i = 0; i < doc.marks.size(); ++i) {
        const Annotation& a = *doc.marks[i];
        const Annotation& b = *back->marks[i];
        EXPECT_EQ(b.kind(), a.kind()) << i;
        EXPECT_EQ(b.points(), a.points()) << i;
        EXPECT_EQ(b.color(), a.color()) << i;
        EXPECT_EQ(b.lineWidth(), a.lineWidth()) << i;
        EXPECT_EQ(b.text(), a.text()) << i;
        EXPECT_EQ(b.fontSize(), a.fontSize()) << i;
        EXPECT_EQ(b.stepNumber(), a.stepNumber()) << i;
        EXPECT_EQ(b.isProposed(), a.isProposed()) << i;
    }
    EXPECT_EQ(back->marks[11]->stepNumber(), 2);

    doc.unfinished = false;
    const QByteArray finished = doc.serialize(kImage);
    EXPECT_FALSE(MarkupDocument::isUnfinished(finished));
    // The braces fill marks first and then unfinished, so the order of those two members matters
    // here.
    EXPECT_TRUE(MarkupDocument::isUnfinished(MarkupDocument{doc.marks, true}.serialize(kImage)));
}

TEST(MarkupDocument, StepNumbersFollowTheOrderWhateverTheFileSays)
{
    // Both marks claim step 7, yet they come back as 1 and 2: the position in the list decides,
    // not the stored number.
    const QByteArray json = R"({"version":1,"image":{"width":1920,"height":1080},"marks":[
        {"kind":"step","points":[[1,1]],"color":"#ffff0000","width":2,"fontSize":28,"step":7},
        {"kind":"step","points":[[5,1]],"color":"#ffff0000","width":2,"fontSize":28,"step":7}]})";
    const auto doc = MarkupDocument::parse(json, kImage);
    ASSERT_TRUE(doc) << doc.error().description;
    EXPECT_EQ(doc->marks[0]->stepNumber(), 1);
    EXPECT_EQ(doc->marks[1]->stepNumber(), 2);
}

struct BadRow {
    const char* name;
    QByteArray json;
    const char* says; // a part of the message the user sees
};

class MarkupDocumentBad : public ::testing::TestWithParam<BadRow> {};

// Puts the text inside the marks array of an otherwise valid document, so passing 3 gives
// "marks":[3]. Several marks joined by commas work too.
QByteArray withMark(const char* markJson)
{
    return QByteArray(R"({"version":1,"image":{"width":1920,"height":1080},"marks":[)") + markJson + "]}";
}

TEST_P(MarkupDocumentBad, IsRefusedWithASentence)
{
    const auto doc = MarkupDocument::parse(GetParam().json, kImage);
    ASSERT_FALSE(doc);
    const QString message = QString::fromStdString(doc.error().description);
    EXPECT_TRUE(message.startsWith(QStringLiteral("The kept marks could not be read: "))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("The capture opens without them."))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().says))) << message.toStdString();
}

// The rows go inward: the JSON itself, the version, the image size and the list, then single
// marks. Some faults share a message: version 1.5 counts as no version, and a coordinate of 1e300,
// though a number, is refused in the same words as one given as text. The row's name becomes part
// of the test's name, so it must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupDocumentBad,
    ::testing::Values(
        BadRow{"empty", "", "not a JSON object"},
        BadRow{"truncated", R"({"version":1,"marks":[)", "not a JSON object"},
        BadRow{"array", "[1,2]", "not a JSON object"},
        BadRow{"noVersion", R"({"image":{"width":1920,"height":1080},"marks":[]})", "no version"},
        BadRow{"fractionalVersion", R"({"version":1.5,"image":{"width":1920,"height":1080},"marks":[]})", "no version"},
        BadRow{"newerVersion", R"({"version":2,"image":{"width":1920,"height":1080},"marks":[]})",
               "another version of Quorvel (format 2"},
        BadRow{"otherCapture", R"({"version":1,"image":{"width":800,"height":600},"marks":[]})", "another size"},
        BadRow{"noMarks", R"({"version":1,"image":{"width":1920,"height":1080}})", "list of marks is missing"},
        BadRow{"markerNotBool", R"({"version":1,"image":{"width":1920,"height":1080},"unfinished":"yes","marks":[]})",
               "unfinished marker"},
        BadRow{"markNotObject", withMark("3"), "mark 1 is not an object"},
        BadRow{"unknownKind", withMark(R"({"kind":"star","points":[[1,1]],"color":"#ff000000","width":1})"),
               "unknown kind"},
        BadRow{"threePointArrow",
               withMark(R"({"kind":"arrow","points":[[1,1],[2,2],[3,3]],"color":"#ff000000","width":1})"),
               "wrong number of points"},
        BadRow{"noPoints", withMark(R"({"kind":"freehand","points":[],"color":"#ff000000","width":1})"),
               "wrong number of points"},
        BadRow{"pointNotPair", withMark(R"({"kind":"freehand","points":[[1]],"color":"#ff000000","width":1})"),
               "two numbers"},
        BadRow{"pointAsText", withMark(R"({"kind":"freehand","points":[["1","2"]],"color":"#ff000000","width":1})"),
               "two numbers"},
        BadRow{"pointFarOut", withMark(R"({"kind":"freehand","points":[[1e300,2]],"color":"#ff000000","width":1})"),
               "two numbers"},
        BadRow{"colourName", withMark(R"({"kind":"line","points":[[1,1],[2,2]],"color":"red","width":1})"),
               "colour"},
        BadRow{"colourGarbage", withMark(R"({"kind":"line","points":[[1,1],[2,2]],"color":"#zzzzzz","width":1})"),
               "colour"},
        BadRow{"negativeWidth", withMark(R"({"kind":"line","points":[[1,1],[2,2]],"color":"#ff000000","width":-1})"),
               "line width"},
        BadRow{"textWithoutText",
               withMark(R"({"kind":"text","points":[[1,1]],"color":"#ff000000","width":1,"fontSize":40})"), "no text"},
        BadRow{"blankText",
               withMark(R"({"kind":"text","points":[[1,1]],"color":"#ff000000","width":1,"text":"  ","fontSize":40})"),
               "no text"},
        BadRow{"textWithoutSize",
               withMark(R"({"kind":"text","points":[[1,1]],"color":"#ff000000","width":1,"text":"a"})"), "no size"},
        BadRow{"hugeFont",
               withMark(R"({"kind":"step","points":[[1,1]],"color":"#ff000000","width":1,"fontSize":1e9})"),
               "font size"},
        BadRow{"proposedArrow",
               withMark(R"({"kind":"arrow","points":[[1,1],[2,2]],"color":"#ff000000","width":1,"proposed":true})"),
               "proposal marker"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(MarkupDocument, TooManyMarksOrPointsAreRefused)
{
    QByteArray many;
    // With <= the loop makes kMaxMarks + 1 marks, one over the limit. The comma goes before every
    // mark but the first, which keeps the array valid JSON.
    for (int i = 0; i <= MarkupDocument::kMaxMarks; ++i)
        many += QByteArray(i ? "," : "") + R"({"kind":"freehand","points":[[1,1]],"color":"#ff000000","width":1})";
    EXPECT_FALSE(MarkupDocument::parse(withMark(many.constData()), kImage));

    QByteArray points;
    for (int i = 0; i <= MarkupDocument::kMaxPoints; ++i)
        points += QByteArray(i ? "," : "") + "[1,1]";
    // The joined QByteArray lives until the end of this statement, so the pointer from constData()
    // still holds while withMark copies from it.
    EXPECT_FALSE(MarkupDocument::parse(
        withMark((R"({"kind":"freehand","points":[)" + points + R"(],"color":"#ff000000","width":1})").constData()),
        kImage));
    EXPECT_FALSE(MarkupDocument::parse(QByteArray(MarkupDocument::kMaxBytes + 1, ' '), kImage));
}

} // namespace
