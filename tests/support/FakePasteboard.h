/*
 * Keeps the pasteboard's content in memory together with a flag for who wrote it last. Writing
 * takes ownership; clearing, or a copy by another program, gives it up, and from then on holds and
 * serveFromFile answer false whatever items contains.
 */
#pragma once

#include "platform/Pasteboard.h"

#include <QFileInfo>

namespace quorvel::test {

class FakePasteboard : public Pasteboard {
public:
    std::vector<PasteboardItem> items;
    int writes = 0;
    void clearAndWrite(const std::vector<PasteboardItem>& newItems) override
    {
        items = newItems;
        ++writes;
        owned = true;
    }
    // Whether the items are still ours; false once another program copied something.
    bool owned = false;
    int clears = 0;
    void otherProgramCopies(const std::vector<PasteboardItem>& theirs)
    {
        items = theirs;
        owned = false;
    }
    bool holds(const QString& type, const QByteArray& bytes) const override
    {
        if (!owned || items.empty())
            return false;
        // Only the first item is searched, and both type and bytes must match.
        for (const auto& [t, b] : items.front().representations)
            if (t == type && b == bytes)
                return true;
        return false;
    }
    // Representations now answered from a file: the file's path, by item and type.
    std::vector<std::pair<QString, QString>> servedFromFile;
    bool serveFromFile(const QByteArray& bytes, const QString& path) override
    {
        // The file is judged by its size alone; its content is not read.
        if (!owned || QFileInfo(path).size() != bytes.size())
            return false;
        // The match is on the buffer's address, not its content: equal bytes in a separate copy
        // are not found. The first match ends the search.
        for (const PasteboardItem& item : items)
            for (const auto& [t, b] : item.representations)
                if (b.constData() == bytes.constData() && b.size() == bytes.size()) {
                    servedFromFile.emplace_back(t, path);
                    return true;
                }
        return false;
    }
    void clear() override
    {
        items.clear();
        owned = false;
        ++clears;
    }
};

} // namespace quorvel::test
