#pragma once

#include "recognition/TextDocument.h"

#include <QRect>
#include <QString>

#include <vector>

namespace quorvel {

// Finds, among recognised words, what a person would not want to show: e-mail
// addresses, links that carry a token or key, IP addresses, phone numbers and
// long hex or base64 strings (keys, hashes, tokens). It proposes; the user decides.
class PersonalDataFinder {
public:
    enum class Kind { email, secretLink, ipAddress, phone, secret };
    struct Match {
        Kind kind;
        QRect box; // the union of the words it spans
    };

    static std::vector<Match> find(const std::vector<TextDocument::Word>& words);
    // What one word, alone, is (a phone number may span several words; see find()).
    static std::optional<Kind> classify(const QString& word);
};

} // namespace quorvel
