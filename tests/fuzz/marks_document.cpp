// The marks kept beside a capture: whatever parses survives a save and a
// re-read unchanged, and nothing read crashes, leaks or hangs.
#include "markup/MarkupDocument.h"

#include <cstdlib>

using quorvel::MarkupDocument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QSize image(1920, 1080);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    MarkupDocument::isUnfinished(bytes);
    const auto doc = MarkupDocument::parse(bytes, image);
    if (!doc) {
        if (doc.error().description.empty())
            std::abort(); // the user would be told nothing
        return 0;
    }
    const auto again = MarkupDocument::parse(doc->serialize(image), image);
    if (!again || again->unfinished != doc->unfinished || again->marks.size() != doc->marks.size())
        std::abort();
    for (std::size_t i = 0; i < doc->marks.size(); ++i) {
        const auto& a = *doc->marks[i];
        const auto& b = *again->marks[i];
        if (a.kind() != b.kind() || a.points() != b.points() || a.color() != b.color() ||
            a.lineWidth() != b.lineWidth() || a.text() != b.text() || a.fontSize() != b.fontSize() ||
            a.stepNumber() != b.stepNumber() || a.isProposed() != b.isProposed())
            std::abort(); // a save would change the marks
    }
    return 0;
}
