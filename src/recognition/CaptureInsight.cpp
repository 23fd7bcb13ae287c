#include "CaptureInsight.h"

#include "recognition/CodeReader.h"
#include "recognition/PersonalDataFinder.h"
#include "recognition/TextRecognizer.h"

#include <QUrl>

namespace quorvel {

CaptureInsight::CaptureInsight(TextDocument document) : document_(std::move(document)) {}

CaptureInsight CaptureInsight::analyse(const QImage& image) { return analyse(image, TextRecognizer::defaultLanguages()); }

CaptureInsight CaptureInsight::analyse(const QImage& image, const QStringList& languages)
{
    TextDocument doc;
    doc.width = image.width();
    doc.height = image.height();
    doc.languages = languages;
    if (auto words = TextRecognizer::recognize(image, languages))
        doc.words = std::move(*words);
    doc.codes = CodeReader::read(image);
    return CaptureInsight(std::move(doc));
}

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
    for (const PersonalDataFinder::Match& match : PersonalDataFinder::find(document_.words))
        boxes.push_back(match.box);
    return boxes;
}

bool CaptureInsight::isWebLink(const QString& text)
{
    // Strict: what a code says is outside input, and "Open Link" hands it to another program.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty() && !text.contains(QLatin1Char('\n'));
}

} // namespace quorvel
