// The personal-data finder on a table of what screens show, near misses included.
#include "recognition/PersonalDataFinder.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Kind = PersonalDataFinder::Kind;

TEST(PersonalDataFinder, ClassifiesOneWord)
{
    struct Row {
        const char* word;
        std::optional<Kind> kind;
    };
    const Row rows[] = {
        {"jane.doe+work@mail.example.com", Kind::email},
        {"<ops@example.org>,", Kind::email},
        {"@handle", std::nullopt},
        {"user@localhost", std::nullopt},
        {"https://api.example.com/v1?access_token=abc123", Kind::secretLink},
        {"https://example.com/cb#id_token=eyJhbGciOi", Kind::secretLink},
        {"https://bob:hunter2@example.com/", Kind::secretLink},
        {"https://example.com/dl?file=report.pdf&sig=9f8e7d", Kind::secretLink},
        {"https://example.org/search?q=cats", std::nullopt},
        {"https://example.org/docs/keys.html", std::nullopt},
        {"192.168.1.20", Kind::ipAddress},
        {"(10.0.0.1:8080)", Kind::ipAddress},
        {"256.1.1.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"2001:db8::8a2e:370:7334", Kind::ipAddress},
        {"[fe80::1%eth0]", Kind::ipAddress},
        {"::ffff:192.0.2.1", Kind::ipAddress},
        {"12:30:45", std::nullopt},
        {"std::vector", std::nullopt},
        {"+4930123456", Kind::phone},
        {"555-123-4567", Kind::phone},
        {"2024-01-15", std::nullopt},
        {"978-3-16-148410-0", std::nullopt},
        {"1234567", std::nullopt},
        {"3.14159265", std::nullopt},
        {"d41d8cd98f00b204e9800998ecf8427e", Kind::secret},
        {"ffffffffffffffffffffffffffffffff", std::nullopt},
        {"ghp_Q7xK2mPz9LwR4tYvN8bC3dF6hJ1sA5eU", Kind::secret},
        {"internationalization", std::nullopt},
        {"CamelCaseIdentifierName2", std::nullopt},
        {"/usr/share/tesseract-ocr/5/tessdata", std::nullopt},
        {"hello", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PersonalDataFinder::classify(QString::fromUtf8(row.word)), row.kind) << row.word;
}

// Words as Tesseract gives them: one box each, left to right on a line.
std::vector<TextDocument::Word> line(const QStringList& words, int y = 10)
{
    std::vector<TextDocument::Word> out;
    int x = 0;
    for (const QString& w : words) {
        out.push_back({w, QRect(x, y, 10 * int(w.size()), 16), 90});
        x += 10 * int(w.size()) + 8;
    }
    return out;
}

TEST(PersonalDataFinder, JoinsAPhoneNumberWrittenInGroupsAndBoxesItWhole)
{
    const auto words = line({QStringLiteral("Call"), QStringLiteral("+49"), QStringLiteral("30"),
                             QStringLiteral("1234567"), QStringLiteral("today")});
    const auto matches = PersonalDataFinder::find(words);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].kind, Kind::phone);
    EXPECT_EQ(matches[0].box, words[1].box | words[3].box);
}

TEST(PersonalDataFinder, LeavesNumbersOfATableAndOtherLinesApart)
{
    // Counts in a row read as no number; groups on two lines are not joined.
    EXPECT_TRUE(PersonalDataFinder::find(line({QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("300"),
                                               QStringLiteral("400")}))
                    .empty());
    auto words = line({QStringLiteral("+49")});
    const auto next = line({QStringLiteral("30"), QStringLiteral("12")}, 60);
    words.insert(words.end(), next.begin(), next.end());
    EXPECT_TRUE(PersonalDataFinder::find(words).empty());
}

} // namespace
} // namespace quorvel
