/*
 * Brings texts and queries to one folded form, so that a match is a plain substring test. prepare
 * keeps a text whole, which matches searches, and in words, from which matchingWords picks what to
 * show. loadTexts leaves texts_ alone; what it reads counts in a search only once handed to
 * setText.
 */
#include "HistorySearch.h"

#include "history/CaptureHistoryStore.h"
#include "recognition/TextDocument.h"

#include <QRegularExpression>

namespace quorvel {

QString HistorySearch::fold(const QString& text)
{
    // Decomposing splits an accented letter into its base and a combining mark, which the loop can
    // then drop. It also opens ligatures, so a one-character "fi" matches a typed one.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c;
    return folded.toCaseFolded();
}

QStringList HistorySearch::queryWords(const QString& query)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return fold(query).split(space, Qt::SkipEmptyParts);
}

std::vector<std::pair<QString, HistorySearch::Text>> HistorySearch::loadTexts(const QStringList& entryPaths)
{
    std::vector<std::pair<QString, Text>> texts;
    for (const QString& path : entryPaths)
        if (const auto doc = TextDocument::read(CaptureHistoryStore::companionPath(path, TextDocument::companionKind)))
            texts.emplace_back(path, prepare(doc->plainText()));
    return texts;
}

HistorySearch::Text HistorySearch::prepare(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    Text t{text, fold(text), text.split(space, Qt::SkipEmptyParts), {}};
    // One folded word for each original, at the same index: matchingWords tests the one and
    // returns the other.
    for (const QString& word : t.words)
        t.foldedWords << fold(word);
    return t;
}

QString HistorySearch::text(const QString& entryPath) const
{
    const auto it = texts_.constFind(entryPath);
    return it == texts_.constEnd() ? QString() : it->original;
}

void HistorySearch::retain(const QStringList& entryPaths)
{
    for (auto it = texts_.begin(); it != texts_.end();)
        it = entryPaths.contains(it.key()) ? std::next(it) : texts_.erase(it);
}

bool HistorySearch::matches(const QString& entryPath, const QStringList& words) const
{
    // Comes before the lookup, so that a blank query also matches captures whose text is not
    // known.
    if (words.isEmpty())
        return true;
    const auto it = texts_.constFind(entryPath);
    if (it == texts_.constEnd())
        return false;
    for (const QString& word : words)
        if (!it->folded.contains(word))
            return false;
    return true;
}

QStringList HistorySearch::matchingWords(const QString& entryPath, const QStringList& words) const
{
    QStringList found;
    const auto it = texts_.constFind(entryPath);
    if (it == texts_.constEnd() || words.isEmpty())
        return found;
    for (int i = 0; i < it->words.size(); ++i) {
        const bool hit = std::any_of(words.begin(), words.end(),
                                     [&](const QString& w) { return it->foldedWords[i].contains(w); });
        // Repeats are judged by the original spelling: "Total" and "total" both stay.
        if (hit && !found.contains(it->words[i]))
            found << it->words[i];
    }
    return found;
}

} // namespace quorvel
