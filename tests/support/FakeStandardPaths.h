/*
 * Answers path lookups from plain fields a test sets, while existence checks go to the real file
 * system. The folder paths are composed from `root` on each call and are not created here.
 */
#pragma once

#include "platform/StandardPaths.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel::test {

// Real files under a test's temporary folder; the trash is one folder in it.
class FakeStandardPaths : public StandardPaths {
public:
    QString root;
    QString trash;
    std::optional<QString> desktopFolder;

    bool supportAvailable = true;
    std::optional<QString> applicationSupport() override
    {
        if (!supportAvailable)
            return std::nullopt;
        return root + QStringLiteral("/support");
    }
    std::optional<QString> desktop() override { return desktopFolder; }
    QString temporary() override { return root + QStringLiteral("/tmp"); }
    bool isInTrash(const QString& path) override
    {
        // The added slash keeps the match to whole folder names: with the trash at /t/trash,
        // /t/trash/a is inside, while /t/trash2/a and the folder itself are not.
        return !trash.isEmpty() && QDir::cleanPath(path).startsWith(QDir::cleanPath(trash) + QLatin1Char('/'));
    }
    bool exists(const QString& path, bool* isDirectory) override
    {
        const QFileInfo info(path);
        if (isDirectory)
            *isDirectory = info.isDir();
        return info.exists();
    }
};

} // namespace quorvel::test
