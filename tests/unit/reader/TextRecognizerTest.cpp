// Recognition on small generated pictures: what a person reads there, Tesseract
// reads too, with boxes on the capture's own pixels at 1× and 2×.
#include "support/LanguageData.h"
#include "recognition/CaptureInsight.h"
#include "reader/CaptureReader.h"
#include "reader/CodeReader.h"
#include "reader/TextRecognizer.h"

#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

namespace quorvel {
namespace {

// Black DejaVu Sans on white, as a terminal or a dialog would show it.
QImage textImage(const QStringList& lines, int scale, QRect* firstWordBox = nullptr)
{
    const int pixel = 16 * scale;
    QImage image(QSize(360, 24 + int(lines.size()) * 26) * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixel);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QPoint(12 * scale, (30 + i * 26) * scale), lines[i]);
    if (firstWordBox) {
        const QFontMetrics metrics(font);
        const QString word = lines.front().section(QLatin1Char(' '), 0, 0);
        *firstWordBox = metrics.tightBoundingRect(word).translated(12 * scale, 30 * scale);
    }
    image.setDevicePixelRatio(scale);
    return image;
}

class TextRecognizerTest : public testing::TestWithParam<int> {
    test::LanguageData data;
};

TEST_P(TextRecognizerTest, ReadsTheWordsWithTheirBoxesInNativePixels)
{
    const int scale = GetParam();
    QRect expected;
    const QImage image = textImage({QStringLiteral("Quarterly invoice 4711"), QStringLiteral("shipped to Lisbon")},
                                   scale, &expected);
    const CaptureInsight insight = CaptureReader::analyse(image, {QStringLiteral("eng")});
    EXPECT_EQ(insight.text(), QStringLiteral("Quarterly invoice 4711\nshipped to Lisbon"));
    ASSERT_FALSE(insight.document().words.empty());
    const TextDocument::Word& first = insight.document().words.front();
    // Within two pixels a point of the drawn word's ink.
    const int slack = 2 * scale;
    EXPECT_NEAR(first.box.left(), expected.left(), slack);
    EXPECT_NEAR(first.box.top(), expected.top(), slack);
    EXPECT_NEAR(first.box.right(), expected.right(), slack);
    EXPECT_NEAR(first.box.bottom(), expected.bottom(), slack);
    EXPECT_GT(first.confidence, 60);
    EXPECT_EQ(insight.document().width, image.width());
}

INSTANTIATE_TEST_SUITE_P(Scales, TextRecognizerTest, testing::Values(1, 2));

// Without its data a language reads as a failure, never as a capture without words.
TEST(TextRecognizer, FailsWithoutLanguageDataOrWhenCancelled)
{
    const test::LanguageData data;
    const QImage hello = textImage({QStringLiteral("hello world")}, 1);
    EXPECT_FALSE(TextRecognizer::recognize(hello, {}));
    EXPECT_FALSE(TextRecognizer::recognize(hello, {QStringLiteral("xx_none")}));
    const std::atomic<bool> cancel{true};
    EXPECT_FALSE(TextRecognizer::recognize(hello, {QStringLiteral("eng")}, &cancel));
    const auto none = TextRecognizer::recognize(QImage(), {QStringLiteral("eng")});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(TextRecognizer, ChoosesTheUsersInstalledLanguagesElseEnglish)
{
    const QStringList installed{QStringLiteral("eng"), QStringLiteral("deu"), QStringLiteral("chi_tra"),
                                QStringLiteral("nor")};
    struct Row {
        QStringList ui;
        QStringList expected;
    };
    const Row rows[] = {
        {{QStringLiteral("de-DE"), QStringLiteral("en-US")}, {QStringLiteral("deu"), QStringLiteral("eng")}},
        {{QStringLiteral("fr-FR")}, {QStringLiteral("eng")}}, // not installed
        {{QStringLiteral("zh-TW")}, {QStringLiteral("chi_tra")}},
        {{QStringLiteral("nb-NO")}, {QStringLiteral("nor")}},
        {{QStringLiteral("C")}, {QStringLiteral("eng")}},
        {{QStringLiteral("de"), QStringLiteral("de-AT")}, {QStringLiteral("deu")}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TextRecognizer::chooseLanguages(row.ui, installed), row.expected) << row.ui.join(',').toStdString();
    EXPECT_TRUE(TextRecognizer::chooseLanguages({QStringLiteral("fr")}, {QStringLiteral("deu")}).isEmpty());
}

// A QR code made by ZXing's own writer, read back from a screen-like picture.
QImage qrImage(const std::string& text, int scale)
{
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).encode(text, 0, 0);
    const int module = 4 * scale;
    QImage image(QSize(200, 160) * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, y))
                p.fillRect(40 * scale + x * module, 20 * scale + y * module, module, module, Qt::black);
    return image;
}

TEST(CodeReader, ReadsBackAQrCodeWithItsBox)
{
    const QImage image = qrImage("https://example.org/a?b=1", 1);
    const CaptureInsight insight(TextDocument{image.width(), image.height(), {}, {}, CodeReader::read(image)});
    const auto codes = insight.codes();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].text, QStringLiteral("https://example.org/a?b=1"));
    EXPECT_EQ(codes[0].format, QStringLiteral("QRCode"));
    EXPECT_TRUE(codes[0].isWebLink);
    EXPECT_TRUE(QRect(36, 16, 120, 120).contains(codes[0].box)) << codes[0].box.x() << "," << codes[0].box.y();
    EXPECT_TRUE(CodeReader::read(textImage({QStringLiteral("no code here")}, 1)).empty());
}

TEST(CaptureInsight, OffersOpeningOnlyForWebLinks)
{
    const char* rows[][2] = {{"https://example.org/x", "1"}, {"http://example.org", "1"},
                             {"file:///etc/passwd", "0"},    {"javascript:alert(1)", "0"},
                             {"WIFI:S:home;T:WPA;P:x;;", "0"}, {"https://", "0"},
                             {"https://example.org\nrm -rf", "0"}};
    for (const auto& row : rows)
        EXPECT_EQ(CaptureInsight::isWebLink(QString::fromUtf8(row[0])), row[1][0] == '1') << row[0];
}

} // namespace
} // namespace quorvel
