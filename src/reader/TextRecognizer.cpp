/*
 * Recognises the words in an image with Tesseract, and works out which language data to use for
 * it. The choice goes from the system's UI languages through tesseractCode() to the data files
 * found in dataFolder(). recognize() loads its data from that same folder, so the codes chosen and
 * the files opened belong together. A failure comes back as an error, whereas an image without
 * text gives an empty list.
 */
#include "TextRecognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QDir>
#include <QLocale>

#include <memory>
#include <mutex>

#include <omp.h>

namespace quorvel {

namespace {
// Debian's tesseract-ocr-* packages put their data here.
constexpr const char* kDebianData = "/usr/share/tesseract-ocr/5/tessdata";
// More languages make recognition slower in proportion, for little gain.
constexpr int kMaxLanguages = 3;

// Tesseract names its data by ISO 639-2/T, with a few of its own.
QString tesseractCode(const QLocale& locale)
{
    // Chinese is split by script, or by territory where the script alone does not say traditional.
    // The default gives codes such as "deu" for German, and an empty result means there is no
    // language to look for.
    switch (locale.language()) {
    case QLocale::Chinese:
        return locale.script() == QLocale::TraditionalChineseScript || locale.territory() == QLocale::Taiwan ||
                       locale.territory() == QLocale::HongKong
                   ? QStringLiteral("chi_tra")
                   : QStringLiteral("chi_sim");
    case QLocale::NorwegianBokmal:
    case QLocale::NorwegianNynorsk:
        return QStringLiteral("nor");
    case QLocale::C:
    case QLocale::AnyLanguage:
        return {};
    default:
        return QLocale::languageToCode(locale.language(), QLocale::ISO639Part2T);
    }
}

// Tesseract calls this during recognition with the pointer set as cancel_this, which must
// therefore be a std::atomic<bool>. Returning true asks it to stop.
bool cancelled(void* flag, int) { return static_cast<const std::atomic<bool>*>(flag)->load(); }
} // namespace

QString TextRecognizer::dataFolder()
{
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    return prefix.isEmpty() ? QString::fromLatin1(kDebianData) : prefix;
}

QStringList TextRecognizer::installedLanguages(const QString& folder)
{
    QStringList languages;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.traineddata")}, QDir::Files, QDir::Name)) {
        // The suffix has 12 characters, so "deu.traineddata" leaves "deu".
        const QString code = name.chopped(int(qstrlen(".traineddata")));
        // These two hold script detection and equation data, not a language to read.
        if (code != QLatin1String("osd") && code != QLatin1String("equ"))
            languages << code;
    }
    return languages;
}

QStringList TextRecognizer::chooseLanguages(const QStringList& uiLanguages, const QStringList& installed)
{
    QStringList chosen;
    for (const QString& name : uiLanguages) {
        // Several UI names can map to one code: "de-DE", "de" and "en-US" with both languages
        // installed give "deu" and "eng", in that order.
        const QString code = tesseractCode(QLocale(name));
        if (!code.isEmpty() && installed.contains(code) && !chosen.contains(code))
            chosen << code;
        if (chosen.size() == kMaxLanguages)
            break;
    }
    if (chosen.isEmpty() && installed.contains(QLatin1String("eng")))
        chosen << QStringLiteral("eng");
    return chosen;
}

QStringList TextRecognizer::defaultLanguages()
{
    return chooseLanguages(QLocale::system().uiLanguages(), installedLanguages(dataFolder()));
}

Result<std::vector<TextDocument::Word>> TextRecognizer::recognize(const QImage& image, const QStringList& languages,
                                                                  const std::atomic<bool>* cancel)
{
    const Error noData{"No text recognition data is installed."};
    const Error stopped{"The text recognition was stopped."};
    std::vector<TextDocument::Word> words;
    // Tested before the image, so missing languages are an error even for a null image.
    if (languages.isEmpty())
        return noData;
    if (image.isNull())
        return words;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);

    // A reader in the background takes one core at most: Tesseract's OpenMP
    // teams gain it little here (the benchmark measures it) and spin on the
    // cores the desktop is using. Nothing else in the program uses OpenMP.
    static std::once_flag serial;
    // With no active level allowed, OpenMP's parallel regions run on a single thread. The setting
    // outlasts this call, so making it once is enough.
    std::call_once(serial, [] { omp_set_max_active_levels(0); });

    tesseract::TessBaseAPI api;
    // Its notes go nowhere: they may quote what it read.
    api.SetVariable("debug_file", "/dev/null");
    const QByteArray data = QDir(dataFolder()).absolutePath().toLocal8Bit();
    // Tesseract takes several languages as one string, such as "deu+eng".
    const QByteArray language = languages.join(QLatin1Char('+')).toLatin1();
    if (api.Init(data.constData(), language.constData(), tesseract::OEM_LSTM_ONLY) != 0)
        return noData;
    api.SetPageSegMode(tesseract::PSM_AUTO);
    // The 1 is the bytes per pixel and matches the grayscale format above. The stride is passed
    // separately because rows may be padded.
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    // Screens are about 96 pixels per inch at 1×; without a figure Tesseract guesses and says so.
    api.SetSourceResolution(qBound(70, qRound(96 * image.devicePixelRatio()), 600));

    tesseract::ETEXT_DESC monitor;
    // Without a flag the callback stays unset and recognition runs to its end. The const_cast only
    // satisfies the void pointer: cancelled() just loads the flag.
    if (cancel) {
        monitor.cancel = &cancelled;
        monitor.cancel_this = const_cast<std::atomic<bool>*>(cancel);
    }
    const bool failed = api.Recognize(&monitor) != 0;
    // Looked at before the result, so a stop is reported as a stop whether or not Recognize called
    // it a failure.
    if (cancel && cancel->load())
        return stopped;
    if (failed)
        return Error{"The text could not be recognised."};

    // The iterator reads results held by api. Declared after it, it is destroyed first.
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return words;
    const QRect bounds = gray.rect();
    do {
        // The caller owns this array, hence the unique_ptr. A continue in this loop still runs the
        // Next() in its condition, so skipping a word moves on to the following one.
        const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        if (!text)
            continue;
        const QString word = QString::fromUtf8(text.get()).trimmed();
        int left = 0, top = 0, right = 0, bottom = 0;
        if (word.isEmpty() || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
            continue;
        // Tesseract's right and bottom lie one past the word, QRect's corners are inside it: left
        // 10 and right 20 become columns 10 to 19, a width of 10.
        const QRect box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & bounds;
        if (box.isEmpty())
            continue;
        words.push_back({word, box, qBound(0, qRound(it->Confidence(tesseract::RIL_WORD)), 100)});
    } while (it->Next(tesseract::RIL_WORD));
    return words;
}

} // namespace quorvel
