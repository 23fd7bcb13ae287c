#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace quorvel::test {

// Debian's installed language data, for the tests that read text; the test
// binaries' own setting (none) comes back afterwards.
class LanguageData {
public:
    LanguageData() : saved_(qgetenv("TESSDATA_PREFIX")) { qputenv("TESSDATA_PREFIX", "/usr/share/tesseract-ocr/5/tessdata"); }
    ~LanguageData() { qputenv("TESSDATA_PREFIX", saved_); }
    LanguageData(const LanguageData&) = delete;
    LanguageData& operator=(const LanguageData&) = delete;

private:
    QByteArray saved_;
};

} // namespace quorvel::test
