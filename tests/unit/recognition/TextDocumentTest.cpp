// The text document is read back as written, and any other file is refused
// with a reason instead of being trusted.
#include "recognition/TextDocument.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace quorvel {
namespace {

TextDocument sample()
{
    TextDocument doc;
    doc.width = 640;
    doc.height = 400;
    doc.languages = {QStringLiteral("eng"), QStringLiteral("deu")};
    doc.words = {{QStringLiteral("Grüße"), QRect(10, 10, 60, 16), 93}, {QStringLiteral("aus"), QRect(80, 10, 30, 16), 88},
                 {QStringLiteral("Köln"), QRect(10, 40, 50, 16), 75}};
    doc.codes = {{QStringLiteral("https://example.org"), QStringLiteral("QRCode"), QRect(300, 100, 80, 80)}};
    return doc;
}

TEST(TextDocument, RoundTripsThroughItsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.text.json"));
    ASSERT_TRUE(sample().write(path));
    const Result<TextDocument> read = TextDocument::read(path);
    ASSERT_TRUE(read) << read.error().description;
    EXPECT_EQ(*read, sample());
    EXPECT_EQ(read->plainText(), QStringLiteral("Grüße aus\nKöln"));
    EXPECT_FALSE(TextDocument::read(dir.filePath(QStringLiteral("none.json"))));
}

TEST(TextDocument, RefusesWhatItDidNotWrite)
{
    const char* rows[] = {
        "",
        "[]",
        "{\"version\":2,\"width\":10,\"height\":10,\"words\":[]}",
        "{\"version\":\"1\",\"width\":10,\"height\":10}",
        "{\"version\":1,\"width\":0,\"height\":10}",
        "{\"version\":1,\"width\":10,\"height\":99999999}",
        "{\"version\":1,\"width\":10,\"height\":10,\"words\":[{\"text\":\"a\",\"box\":[1,1,2],\"conf\":5}]}",
        "{\"version\":1,\"width\":10,\"height\":10,\"words\":[{\"text\":\"a\",\"box\":[20,20,2,2],\"conf\":5}]}",
        "{\"version\":1,\"width\":10,\"height\":10,\"words\":[{\"text\":\"a\",\"box\":[-1,1,2,2],\"conf\":5}]}",
        "{\"version\":1,\"width\":10,\"height\":10,\"words\":[{\"text\":\"a\",\"box\":[1,1,2,2],\"conf\":500}]}",
        "{\"version\":1,\"width\":10,\"height\":10,\"words\":[{\"text\":\"\",\"box\":[1,1,2,2],\"conf\":5}]}",
        "{\"version\":1,\"width\":10,\"height\":10,\"codes\":[{\"text\":\"a\",\"box\":[1,1,2,2]}]}",
    };
    for (const char* row : rows)
        EXPECT_FALSE(TextDocument::fromJson(row)) << row;
}

TEST(TextDocument, ClipsABoxThatReachesOutOfTheImage)
{
    const auto doc = TextDocument::fromJson(
        "{\"version\":1,\"width\":10,\"height\":10,\"words\":[{\"text\":\"a\",\"box\":[5,5,20,20],\"conf\":5}]}");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->words.at(0).box, QRect(5, 5, 5, 5));
}

} // namespace
} // namespace quorvel
