/*
 * Marks the recognised words that look like personal data. find() walks the words in order and
 * first tries to join neighbours into one phone number. Where that fails it asks classify() about
 * the single word. Both strip surrounding punctuation before testing, while the boxes returned
 * still cover the whole words. The tests go by shape alone, so a match is a likeness and not a
 * proof.
 */
#include "PersonalDataFinder.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <map>

namespace quorvel {

namespace {
using Kind = PersonalDataFinder::Kind;

// Punctuation that text puts around an address or a number, not part of it.
QString stripped(const QString& word)
{
    // Only the ends are trimmed, so "(555-1234)," becomes "555-1234". A word made of nothing but
    // these characters becomes empty.
    static const QString leading = QStringLiteral("([{<\"'\u201c\u2018");
    static const QString trailing = QStringLiteral(")]}>\"'.,;:!?\u201d\u2019");
    qsizetype begin = 0, end = word.size();
    while (begin < end && leading.contains(word[begin]))
        ++begin;
    while (end > begin && trailing.contains(word[end - 1]))
        --end;
    return word.mid(begin, end - begin);
}

bool isEmail(const QString& w)
{
    // The domain needs a dot and a last label of two letters or more, so a bare host name after
    // the @ does not match.
    static const QRegularExpression re(
        QStringLiteral("^(mailto:)?[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{2,}$"));
    return re.match(w).hasMatch();
}

bool isIPv4(const QString& w)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})(:\\d{1,5})?(/\\d{1,2})?$"));
    const QRegularExpressionMatch m = re.match(w);
    if (!m.hasMatch())
        return false;
    // The pattern allows up to 999 in a group, so the range is checked here. The optional port and
    // prefix length are checked for their number of digits only. A four-part version number with
    // small parts has the same shape and matches.
    for (int i = 1; i <= 4; ++i)
        if (m.captured(i).toInt() > 255)
            return false;
    return true;
}

bool isIPv6(QString w)
{
    // "[addr]:port" and "addr%zone" are the same address.
    if (w.startsWith(QLatin1Char('['))) {
        const qsizetype close = w.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        w = w.mid(1, close - 1);
    }
    w = w.section(QLatin1Char('%'), 0, 0);
    if (w.count(QLatin1Char(':')) < 2 || w.count(QStringLiteral("::")) > 1 || w.contains(QStringLiteral(":::")))
        return false;
    // "::" stands for left-out groups, so the count below may then fall short of eight.
    const bool compressed = w.contains(QStringLiteral("::"));
    const QStringList groups = w.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    int count = 0;
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,4}$"));
    for (int i = 0; i < groups.size(); ++i) {
        if (i == groups.size() - 1 && groups[i].contains(QLatin1Char('.'))) {
            if (!isIPv4(groups[i]) || groups[i].contains(QLatin1Char(':')))
                return false;
            // A dotted IPv4 tail fills 32 bits, the room of two 16-bit groups.
            count += 2;
        }
        else if (hex.match(groups[i]).hasMatch()) {
            ++count;
        }
        else {
            return false;
        }
    }
    // A time such as 12:30:45 has three valid groups but no "::", so it fails the test for eight.
    // A lone "::" has no group and fails as well.
    return compressed ? count >= 1 && count <= 7 : count == 8;
}

// Bits per character: random keys are near the most their length allows,
// words and identifiers well below it.
double entropy(const QString& w)
{
    std::map<QChar, int> counts;
    for (QChar c : w)
        ++counts[c];
    double bits = 0;
    for (const auto& [c, n] : counts) {
        // For "aabb" each of the two letters has p = 0.5 and adds 0.5, one bit per character in
        // all. An empty word skips the loop and gives 0.
        const double p = double(n) / double(w.size());
        bits -= p * std::log2(p);
    }
    return bits;
}

bool isSecret(const QString& w)
{
    static const QRegularExpression hex(QStringLiteral("^(0x)?[0-9A-Fa-f]{24,}$"));
    if (hex.match(w).hasMatch()) {
        // The prefix goes first, or its "x" would count as a letter and let a number of digits
        // alone pass.
        const QString body = w.startsWith(QLatin1String("0x")) ? w.mid(2) : w;
        bool digit = false, letter = false;
        for (QChar c : body)
            (c.isDigit() ? digit : letter) = true;
        // Hex words are settled here and do not reach the test below. A long run of digits alone
        // is not taken for a key.
        return digit && letter;
    }
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/_\\-.]{24,}={0,2}$"));
    if (!base64.match(w).hasMatch())
        return false;
    bool upper = false, lower = false, digit = false;
    for (QChar c : w) {
        upper |= c.isUpper();
        lower |= c.isLower();
        digit |= c.isDigit();
    }
    // 3.9 bits need at least 15 different characters, since 14 equally frequent ones give only
    // about 3.81. Long names that repeat their letters stay below that.
    return upper && lower && digit && entropy(w) >= 3.9;
}

bool isSecretLink(const QString& w)
{
    if (!w.contains(QStringLiteral("://")) && !w.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return false;
    const QUrl url = QUrl::fromUserInput(w);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (!url.password().isEmpty())
        return true;
    // Matched anywhere in the key and in either case, so "access_token" is caught, and so is
    // "keyword".
    static const QRegularExpression secretKey(
        QStringLiteral("token|key|secret|sig|auth|pass|pwd|session|sid|code|credential|jwt|otp|access"),
        QRegularExpression::CaseInsensitiveOption);
    // Sign-in flows hand their tokens over in the fragment as well as in the query.
    for (const QString& part : {url.query(QUrl::FullyDecoded), url.fragment(QUrl::FullyDecoded)}) {
        for (const auto& [key, value] : QUrlQuery(part).queryItems(QUrl::FullyDecoded)) {
            if (value.isEmpty())
                continue;
            // A telling key is enough whatever its value, and a value that looks like a secret is
            // enough under a harmless key: "page=2&token=abc" passes over the first pair and
            // matches on the second.
            if (secretKey.match(key).hasMatch() || isSecret(value))
                return true;
        }
    }
    return false;
}

bool isPhonePiece(const QString& w)
{
    // Needs one digit but allows no letters, so "+49" can be part of a number while a lone "-"
    // ends the run.
    static const QRegularExpression re(QStringLiteral("^\\+?[0-9()\\-./]*[0-9][0-9()\\-./]*$"));
    return re.match(w).hasMatch();
}

bool isPhone(const QString& text)
{
    int digits = 0;
    for (QChar c : text)
        digits += c.isDigit();
    if (digits < 7 || digits > 15 || isIPv4(text))
        return false;
    static const QRegularExpression date(
        QStringLiteral("^(\\d{4}[-./]\\d{1,2}[-./]\\d{1,2}|\\d{1,2}[-./]\\d{1,2}[-./]\\d{2,4})$"));
    // Has to come before the patterns: 2024-05-17 has eight digits and would otherwise pass as a
    // dashed number.
    if (date.match(text).hasMatch())
        return false;
    static const QRegularExpression international(QStringLiteral("^\\+\\d[\\d ()\\-./]+$"));
    static const QRegularExpression area(QStringLiteral("^\\(\\d{2,5}\\)[\\d \\-./]+$"));
    static const QRegularExpression trunk(QStringLiteral("^0\\d{1,5}([ \\-/]\\d{2,8})+$|^0\\d{8,}$"));
    static const QRegularExpression dashed(QStringLiteral("^\\d{2,5}(-\\d{2,5}){1,3}$"));
    // One pattern is enough. "030 1234567" fits trunk and "555-123-4567" fits dashed, while a bare
    // 12345678 fits none and is left alone.
    return international.match(text).hasMatch() || area.match(text).hasMatch() || trunk.match(text).hasMatch() ||
           dashed.match(text).hasMatch();
}

// Words of one line, close enough to be read as one number.
bool continuesLine(const QRect& previous, const QRect& next)
{
    const int height = std::max(previous.height(), next.height());
    // For words 20 pixels high the gap may be up to 40 pixels and the centres may differ by 10 in
    // height. A word that starts left of the previous one's end, as on a new line, does not
    // continue it.
    return next.left() >= previous.right() && next.left() - previous.right() <= 2 * height &&
           std::abs(next.center().y() - previous.center().y()) <= height / 2;
}
} // namespace

// The first test that fits names the kind, so the order decides for a word that would pass more
// than one.
std::optional<Kind> PersonalDataFinder::classify(const QString& word)
{
    const QString w = stripped(word);
    if (w.isEmpty())
        return std::nullopt;
    if (isEmail(w))
        return Kind::email;
    if (isSecretLink(w))
        return Kind::secretLink;
    if (isIPv4(w) || isIPv6(w))
        return Kind::ipAddress;
    if (isPhone(w))
        return Kind::phone;
    if (isSecret(w))
        return Kind::secret;
    return std::nullopt;
}

std::vector<PersonalDataFinder::Match> PersonalDataFinder::find(const std::vector<TextDocument::Word>& words)
{
    std::vector<Match> matches;
    const std::size_t n = words.size();
    // The loop has no step of its own: the body moves i past a whole phone number or on by one
    // word.
    for (std::size_t i = 0; i < n;) {
        // A phone number is often written in groups: the longest run of
        // number-like words on a line that reads as one wins.
        std::size_t end = i;
        // The first word has no neighbour to compare with, and end == i also keeps words[end - 1]
        // from being read at index 0.
        while (end < n && isPhonePiece(stripped(words[end].text)) &&
               (end == i || continuesLine(words[end - 1].box, words[end].box)))
            ++end;
        std::size_t taken = 0;
        // Shortens the run from its end until it reads as a number. "030 1234567 2024-05-17" has
        // 18 digits, too many, but its first two words match and the date is then looked at alone.
        // Runs of one word are left to classify().
        for (std::size_t last = end; last > i + 1; --last) {
            QStringList run;
            for (std::size_t k = i; k < last; ++k)
                run << stripped(words[k].text);
            if (isPhone(run.join(QLatin1Char(' ')))) {
                taken = last - i;
                break;
            }
        }
        if (taken > 0) {
            QRect box;
            // The box starts out null, and uniting a null QRect with a word's box gives that
            // word's box.
            for (std::size_t k = i; k < i + taken; ++k)
                box |= words[k].box;
            matches.push_back({Kind::phone, box});
            i += taken;
            continue;
        }
        if (const auto kind = classify(words[i].text))
            matches.push_back({*kind, words[i].box});
        // Moving by one word lets a number start later in the same run: "12 030 1234567" fails
        // from "12" but matches from "030".
        ++i;
    }
    return matches;
}

} // namespace quorvel
