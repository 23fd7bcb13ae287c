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
    }
};

} // namespace quorvel::test
