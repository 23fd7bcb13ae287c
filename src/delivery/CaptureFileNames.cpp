#include "CaptureFileNames.h"

#include <QLocale>

namespace quorvel::CaptureFileNames {

QString baseName(const QDateTime& time)
{
    return QStringLiteral("Screenshot ") + QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss.zzz"));
}

QString fileName(const QString& base, std::size_t index)
{
    if (index == 0)
        return base + QStringLiteral(".png");
    return base + QStringLiteral(" (%1).png").arg(index + 1);
}

} // namespace quorvel::CaptureFileNames
