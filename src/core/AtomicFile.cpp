/*
 * Builds and recognises the names of hidden temporary files, and writes a whole byte array through
 * StreamedFile, whose commit() gives the result.
 */
#include "AtomicFile.h"

#include "StreamedFile.h"

namespace quorvel::AtomicFile {

QString temporaryPattern(const QString& targetName)
{
    return QLatin1Char('.') + targetName + QStringLiteral(".XXXXXX");
}

bool isTemporaryName(const QString& fileName)
{
    // ".<name>.XXXXXX" with a name of at least one character.
    if (fileName.size() < 1 + 1 + 1 + temporarySuffixLength || !fileName.startsWith(QLatin1Char('.')))
        return false;
    // In ".a.Xy12Zw", nine characters long, this is index 2, the full stop before the random part.
    const qsizetype dot = fileName.size() - temporarySuffixLength - 1;
    if (fileName[dot] != QLatin1Char('.'))
        return false;
    // isLetterOrNumber() also accepts letters beyond ASCII, hence the second test.
    for (qsizetype i = dot + 1; i < fileName.size(); ++i)
        if (!fileName[i].isLetterOrNumber() || fileName[i].unicode() > 127)
            return false;
    return true;
}

Status write(const QByteArray& bytes, const QString& path)
{
    StreamedFile file(path);
    file.append(bytes.constData(), std::size_t(bytes.size()));
    return file.commit();
}

} // namespace quorvel::AtomicFile
