/*
 * Builds the names of saved captures and recognises them again, so the pattern has to change
 * together with baseName() and fileName().
 */
#include "CaptureFileNames.h"

#include "core/AtomicFile.h"

#include <QLocale>
#include <QRegularExpression>

namespace quorvel::CaptureFileNames {

QString baseName(const QDateTime& time)
{
    // The C locale gives the plain digits that the pattern's [0-9] expects.
    return QStringLiteral("Screenshot ") + QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss.zzz"));
}

QString fileName(const QString& base, std::size_t index)
{
    if (index == 0)
        return base + QStringLiteral(".png");
    return base + QStringLiteral(" (%1).png").arg(index + 1);
}

bool isCaptureFileName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^Screenshot [0-9]{4}-[0-9]{2}-[0-9]{2} at [0-9]{2}\.[0-9]{2}\.[0-9]{2}\.[0-9]{3}( \([1-9][0-9]{0,3}\))?\.png$)"));
    return pattern.match(name).hasMatch();
}

bool isCaptureTemporaryName(const QString& name)
{
    // ".<capture file name>.XXXXXX"
    constexpr qsizetype kSuffix = 7;
    // Takes off the leading dot and the 7 characters at the end: ".a.png.XXXXXX" has 13, so 5
    // remain, "a.png".
    return AtomicFile::isTemporaryName(name) && isCaptureFileName(name.mid(1, name.size() - 1 - kSuffix));
}

} // namespace quorvel::CaptureFileNames
