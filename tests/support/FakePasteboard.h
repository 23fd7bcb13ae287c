#pragma once

#include "platform/Pasteboard.h"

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
        for (const auto& [t, b] : items.front().representations)
            if (t == type && b == bytes)
                return true;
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
