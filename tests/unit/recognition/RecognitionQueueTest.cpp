// The background reader takes one capture at a time, the newest first, and a
// capture someone waits for ahead of the rest.
#include "support/LanguageData.h"
#include "core/BackgroundRunner.h"
#include "recognition/RecognitionQueue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <thread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

// Background work that runs only when the test says, one job per step.
class SteppedRunner : public BackgroundRunner {
public:
    void runInBackground(std::function<void()> work, std::function<void()> done) override
    {
        jobs.emplace_back(std::move(work), std::move(done));
    }
    void step()
    {
        ASSERT_FALSE(jobs.empty());
        auto [work, done] = std::move(jobs.front());
        jobs.pop_front();
        work();
        done();
    }
    std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs;
};

class RecognitionQueueTest : public testing::Test {
protected:
    QString capture(const QString& name)
    {
        QImage blank(48, 24, QImage::Format_RGB32);
        blank.fill(Qt::white);
        const QString path = dir.filePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(blank.save(path));
        return path;
    }
    static bool script(const QString& path, const std::string& body)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(("#!/bin/sh\n" + body + "\n").c_str());
        file.close();
        return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
    }
    static QString documentOf(const QString& image) { return image + QStringLiteral(".text.json"); }
    static bool written(const QString& image) { return QFileInfo::exists(documentOf(image)); }

    QTemporaryDir dir;
    SteppedRunner runner;
    std::optional<test::LanguageData> data{std::in_place};
};

TEST_F(RecognitionQueueTest, ReadsOneAtATimeNewestFirstAndWhatIsWaitedForAheadOfAll)
{
    RecognitionQueue queue(runner, QStringLiteral(QUORVEL_READER_PATH));
    const QString a = capture("a"), b = capture("b"), c = capture("c");
    queue.add(a, documentOf(a));
    queue.add(b, documentOf(b));
    queue.add(c, documentOf(c));
    EXPECT_EQ(runner.jobs.size(), 1u);
    std::optional<Result<TextDocument>> got;
    queue.whenRecognised(b, documentOf(b), [&](const Result<TextDocument>& doc) { got = doc; });

    runner.step();
    EXPECT_TRUE(written(a));
    EXPECT_FALSE(written(b) || written(c));
    runner.step();
    EXPECT_TRUE(written(b));
    EXPECT_FALSE(written(c));
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->width, 48);
    runner.step();
    EXPECT_TRUE(written(c));
    EXPECT_EQ(queue.pending(), 0u);
    EXPECT_TRUE(runner.jobs.empty());
}

TEST_F(RecognitionQueueTest, AnswersFromAKeptDocumentAndReportsAMissingCapture)
{
    RecognitionQueue queue(runner, QStringLiteral(QUORVEL_READER_PATH));
    const QString a = capture("a");
    TextDocument kept{48, 24, {QStringLiteral("eng")}, {{QStringLiteral("kept"), QRect(1, 1, 10, 10), 90}}, {}};
    ASSERT_TRUE(kept.write(documentOf(a)));
    std::vector<Result<TextDocument>> got;
    queue.whenRecognised(a, documentOf(a), [&](const Result<TextDocument>& doc) { got.push_back(doc); });
    const QString gone = dir.filePath(QStringLiteral("gone.png"));
    queue.whenRecognised(gone, documentOf(gone), [&](const Result<TextDocument>& doc) { got.push_back(doc); });
    runner.step();
    runner.step();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(*got[0], kept);
    EXPECT_FALSE(got[1]);
    EXPECT_FALSE(written(gone));
}

TEST_F(RecognitionQueueTest, KeepsNothingWhileTheLanguageDataIsMissing)
{
    data.reset();
    RecognitionQueue queue(runner, QStringLiteral(QUORVEL_READER_PATH));
    const QString a = capture("a");
    std::optional<Result<TextDocument>> got;
    queue.whenRecognised(a, documentOf(a), [&](const Result<TextDocument>& doc) { got = doc; });
    runner.step();
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    EXPECT_FALSE(written(a));
}

TEST_F(RecognitionQueueTest, AQueueThatGoesLeavesNoDocumentAndNoCall)
{
    const QString a = capture("a");
    bool called = false;
    {
        RecognitionQueue queue(runner, QStringLiteral(QUORVEL_READER_PATH));
        queue.whenRecognised(a, documentOf(a), [&](const Result<TextDocument>&) { called = true; });
    }
    runner.step();
    EXPECT_FALSE(called);
    EXPECT_FALSE(written(a));
}

// The reader is a program of its own: whatever becomes of it, the one
// capture it read goes without a document, the waiter hears so, and the queue
// reads on.
TEST_F(RecognitionQueueTest, AReaderThatFailsOrCrashesEndsOnlyThatReading)
{
    struct Row {
        const char* name;
        const char* script; // none: the program is missing
    };
    const Row rows[] = {{"missing", nullptr}, {"fails", "exit 1"}, {"crashes", "kill -SEGV $$"}};
    for (const Row& row : rows) {
        const QString reader = dir.filePath(QString::fromLatin1(row.name));
        if (row.script) {
            ASSERT_TRUE(script(reader, row.script));
        }
        RecognitionQueue queue(runner, reader);
        const QString a = capture(QStringLiteral("a-") + QLatin1String(row.name));
        const QString b = capture(QStringLiteral("b-") + QLatin1String(row.name));
        std::vector<bool> got;
        for (const QString& image : {a, b})
            queue.whenRecognised(image, documentOf(image), [&](const Result<TextDocument>& doc) { got.push_back(bool(doc)); });
        runner.step();
        runner.step();
        EXPECT_EQ(got, std::vector<bool>({false, false})) << row.name;
        EXPECT_FALSE(written(a) || written(b)) << row.name;
    }
}

// A queue that goes while its reader runs stops that reader, which writes nothing.
TEST_F(RecognitionQueueTest, AQueueThatGoesStopsTheReaderUnderWay)
{
    const QString started = dir.filePath(QStringLiteral("started")), finished = dir.filePath(QStringLiteral("finished"));
    const QString reader = dir.filePath(QStringLiteral("slow-reader"));
    ASSERT_TRUE(script(reader, "sleep 60 </dev/null >/dev/null 2>&1 & trap 'kill $!; exit 0' TERM; touch '" +
                                   started.toStdString() + "'; wait $!; touch '" + finished.toStdString() + "'"));
    const QString a = capture("a");
    std::thread worker;
    {
        RecognitionQueue queue(runner, reader);
        queue.add(a, documentOf(a));
        worker = std::thread([this] { runner.jobs.front().first(); });
        while (!QFileInfo::exists(started))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.join();
    EXPECT_FALSE(QFileInfo::exists(finished));
    EXPECT_FALSE(written(a));
}

// The state letter of this process's child running `name` ('T' stopped), or 0 when there is none.
char childState(const std::string& name)
{
    QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(proc.filePath(pid + QStringLiteral("/stat"))), cmd(proc.filePath(pid + QStringLiteral("/cmdline")));
        if (!stat.open(QIODevice::ReadOnly) || !cmd.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll(), command = cmd.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == ::getpid() && command.contains(name.c_str()))
            return fields[0].at(0);
    }
    return 0;
}

// A capture being taken stops the reader, one started meanwhile too, until
// the capture is written; a queue that goes ends a stopped reader as well.
TEST_F(RecognitionQueueTest, APausedReaderStandsStillUntilResumed)
{
    const QString count = dir.filePath(QStringLiteral("count"));
    const QString reader = dir.filePath(QStringLiteral("counting-reader"));
    ASSERT_TRUE(script(reader, "trap 'exit 0' TERM; i=0; while :; do i=$((i+1)); echo $i > '" + count.toStdString() +
                                   "'; sleep 0.02; done"));
    auto waitUntil = [](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    auto counted = [&] {
        QFile file(count);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    };
    const QString a = capture("a");
    std::thread worker;
    {
        RecognitionQueue queue(runner, reader);
        queue.pause(); // a capture is under way when the reading starts
        queue.add(a, documentOf(a));
        worker = std::thread([this] { runner.jobs.front().first(); });
        ASSERT_TRUE(waitUntil([] { return childState("counting-reader") == 'T'; }));
        const int before = counted();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(counted(), before) << "stopped readers count nothing";

        queue.resume();
        EXPECT_TRUE(waitUntil([&] { return counted() > before + 2; }));
        queue.pause();
        EXPECT_TRUE(waitUntil([] { return childState("counting-reader") == 'T'; }));
    }
    worker.join(); // the queue went while its reader stood still, and the reader ended
    EXPECT_EQ(childState("counting-reader"), 0);
    EXPECT_FALSE(written(a));
}

} // namespace
} // namespace quorvel
