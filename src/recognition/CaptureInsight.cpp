/*
 * Answers questions about a capture from its TextDocument, which it owns. Link flags and personal
 * data boxes are worked out anew on each call and are not stored in the document.
 */
#include "CaptureInsight.h"

#include "recognition/PersonalDataFinder.h"

#include <QUrl>

namespace quorvel {

CaptureInsight::CaptureInsight(TextDocument document) : document_(std::move(document)) {}

std::optional<CaptureInsight> CaptureInsight::load(const QString& documentPath)
{
    Result<TextDocument> doc = TextDocument::read(documentPath);
    if (!doc)
        return std::nullopt;
    return CaptureInsight(std::move(*doc));
}

QString CaptureInsight::text() const { return document_.plainText(); }

std::vector<CaptureInsight::Code> CaptureInsight::codes() const
{
    std::vector<Code> codes;
    for (const TextDocument::Code& c : document_.codes)
        codes.push_back({c.text, c.format, c.box, isWebLink(c.text)});
    return codes;
}

std::vector<QRect> CaptureInsight::personalData() const
{
    std::vector<QRect> boxes;
    // The kind of each match is dropped, only its place is kept. Boxes follow the order of the
    // words.
    for (const PersonalDataFinder::Match& match : PersonalDataFinder::find(document_.words))
        boxes.push_back(match.box);
    return boxes;
}

bool CaptureInsight::isWebLink(const QString& text)
{
    // Strict: what a code says is outside input, and "Open Link" hands it to another program.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Surrounding spaces are ignored for parsing, but the line break is looked for in the
    // untrimmed text, so even a trailing one refuses the link. A scheme without a host is refused
    // too.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty() && !text.contains(QLatin1Char('\n'));
}

} // namespace quorvel
