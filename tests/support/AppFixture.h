#pragma once

#include "FakePlatform.h"

#include "app/AppDelegate.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::test {

// A delegate on doubles, with a real temporary folder for files.
class AppFixture : public ::testing::Test {
protected:
    AppFixture()
    {
        p.paths.root = tmp.path();
        p.paths.trash = tmp.filePath(QStringLiteral("Trash"));
        QDir().mkpath(p.paths.trash);
        app = std::make_unique<AppDelegate>(p.platform);
        app->delivery().now = [] { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 42)); };
    }

    // A chosen save folder, as the folder chooser would leave it.
    QString chooseFolder(const QString& name = QStringLiteral("Captures"))
    {
        const QString folder = tmp.filePath(name);
        QDir().mkpath(folder);
        p.defaults.set(SaveLocationStore::bookmarkKey, *p.bookmarks.create(folder));
        return folder;
    }

    QStringList alertTitles() const
    {
        QStringList t;
        for (const Alert& a : p.alerts.shown)
            t << a.messageText;
        return t;
    }

    QTemporaryDir tmp;
    FakePlatform p;
    std::unique_ptr<AppDelegate> app;
};

} // namespace quorvel::test
