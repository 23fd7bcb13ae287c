// Text documents beside history captures: any bytes are refused or read into
// a document whose boxes lie inside its image, and what is read writes back
// to a document that reads the same.
#include "recognition/TextDocument.h"

#include <cstdlib>

using quorvel::TextDocument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    const auto doc = TextDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc)
        return 0;
    const QRect image(0, 0, doc->width, doc->height);
    for (const auto& word : doc->words)
        if (!image.contains(word.box))
            std::abort();
    for (const auto& code : doc->codes)
        if (!image.contains(code.box))
            std::abort();
    const auto again = TextDocument::fromJson(doc->toJson());
    if (!again || !(*again == *doc))
        std::abort();
    (void)doc->plainText();
    return 0;
}
