// Finding captures by their words: case and accents do not matter, every
// word must be there, and the words shown are the capture's own.
#include "history/HistorySearch.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(HistorySearch, MatchesEveryWordRegardlessOfCaseAndAccents)
{
    HistorySearch search;
    search.setText(QStringLiteral("a"), QStringLiteral("Crème brûlée at the Café\nTOTAL 12,50 €"));
    search.setText(QStringLiteral("b"), QStringLiteral("cafe menu"));
    struct Row {
        const char* query;
        bool a, b;
    };
    // Extra spaces around and between words must not become words of their own, and the order of
    // words is free: "menu café" finds "cafe menu". An empty query finds both.
    const Row rows[] = {
        {"cafe", true, true},       {"CAFÉ brulee", true, false}, {"  creme   total ", true, false},
        {"menu café", false, true}, {"tea", false, false},        {"", true, true},
        {"12,50", true, false},
    };
    for (const Row& row : rows) {
        const QStringList words = HistorySearch::queryWords(QString::fromUtf8(row.query));
        EXPECT_EQ(search.matches(QStringLiteral("a"), words), row.a) << row.query;
        EXPECT_EQ(search.matches(QStringLiteral("b"), words), row.b) << row.query;
    }
    EXPECT_FALSE(search.matches(QStringLiteral("unknown"), HistorySearch::queryWords(QStringLiteral("cafe"))));
    // With no words to look for, none can be missing, so even a key that has no text matches.
    EXPECT_TRUE(search.matches(QStringLiteral("unknown"), {}));
}

TEST(HistorySearch, ListsTheMatchedWordsAsWrittenAndForgetsGoneEntries)
{
    HistorySearch search;
    search.setText(QStringLiteral("a"), QStringLiteral("Café CAFÉ café-bar tea"));
    // A word that merely contains the query is listed whole, as "café-bar" is, in the order of the
    // text and without merging spellings.
    EXPECT_EQ(search.matchingWords(QStringLiteral("a"), HistorySearch::queryWords(QStringLiteral("cafe"))),
              (QStringList{QStringLiteral("Café"), QStringLiteral("CAFÉ"), QStringLiteral("café-bar")}));
    // The argument names the keys to keep. "a" is not among them, so its text goes.
    search.retain({QStringLiteral("b")});
    EXPECT_FALSE(search.hasText(QStringLiteral("a")));
}

} // namespace
} // namespace quorvel
