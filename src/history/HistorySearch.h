#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace quorvel {

// Finds history captures by their recognised text. Texts are folded once,
// when they are set, so a query over the whole history is a handful of
// substring searches. Main thread; the loading is a worker's (loadTexts).
class HistorySearch {
public:
    // Case and accents folded away: "Café" and "CAFE" are both "cafe".
    static QString fold(const QString& text);
    // The folded words of a query; empty for a blank one.
    static QStringList queryWords(const QString& query);

    // A text folded for searching; made on a worker for a whole history,
    // since folding hundreds of words per capture adds up.
    struct Text {
        QString original;
        QString folded;    // of the whole text, for the search
        QStringList words; // the original's words
        QStringList foldedWords;
    };
    static Text prepare(const QString& text);
    // Reads the text documents kept beside these entries. Blocking: on a worker.
    static std::vector<std::pair<QString, Text>> loadTexts(const QStringList& entryPaths);

    void setText(const QString& entryPath, Text text) { texts_.insert(entryPath, std::move(text)); }
    void setText(const QString& entryPath, const QString& text) { setText(entryPath, prepare(text)); }
    bool hasText(const QString& entryPath) const { return texts_.contains(entryPath); }
    // The unfolded text, as recognised; empty when none is known.
    QString text(const QString& entryPath) const;
    // Keeps only these entries' texts.
    void retain(const QStringList& entryPaths);

    // Every word of the query is somewhere in the entry's text; a blank query matches all.
    bool matches(const QString& entryPath, const QStringList& words) const;
    // The entry's words that hold a query word, in their order, each once: what the tile shows.
    QStringList matchingWords(const QString& entryPath, const QStringList& words) const;

private:
    QHash<QString, Text> texts_;
};

} // namespace quorvel
