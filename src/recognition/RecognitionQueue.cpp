#include "RecognitionQueue.h"

#include "core/BackgroundRunner.h"
#include "recognition/CodeReader.h"
#include "recognition/TextRecognizer.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>

#include <algorithm>

namespace quorvel {

RecognitionQueue::RecognitionQueue(BackgroundRunner& runner) : runner_(runner) {}

RecognitionQueue::~RecognitionQueue()
{
    life_.end();
    cancel_->store(true);
}

void RecognitionQueue::add(const QString& imagePath, const QString& documentPath)
{
    if (running_ && running_->image == imagePath)
        return;
    const auto same = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.image == imagePath; });
    if (same != jobs_.end())
        return;
    jobs_.push_front(Job{imagePath, documentPath, {}});
    startNext();
}

void RecognitionQueue::whenRecognised(const QString& imagePath, const QString& documentPath, Done done)
{
    if (running_ && running_->image == imagePath) {
        running_->waiters.push_back(std::move(done));
        return;
    }
    Job job{imagePath, documentPath, {}};
    const auto same = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.image == imagePath; });
    if (same != jobs_.end()) {
        job = std::move(*same);
        jobs_.erase(same);
    }
    job.waiters.push_back(std::move(done));
    jobs_.push_front(std::move(job));
    startNext();
}

void RecognitionQueue::startNext()
{
    if (running_ || jobs_.empty())
        return;
    running_ = std::make_unique<Job>(std::move(jobs_.front()));
    jobs_.pop_front();
    auto result = std::make_shared<std::optional<Result<TextDocument>>>();
    runner_.runInBackground(
        [result, image = running_->image, document = running_->document, cancel = cancel_] {
            // Seconds of reading must never slow a capture: the worker yields
            // to everything else while it reads, then is an ordinary one again.
            QThread* worker = QThread::currentThread();
            const QThread::Priority before = worker->priority();
            worker->setPriority(QThread::IdlePriority);
            result->emplace(work(image, document, *cancel));
            worker->setPriority(before == QThread::InheritPriority ? QThread::NormalPriority : before);
        },
        [this, alive = life_.watch(), result] {
            if (!alive)
                return;
            const std::unique_ptr<Job> finished = std::move(running_);
            const Result<TextDocument> outcome =
                result->value_or(Result<TextDocument>(Error{"The text could not be recognised."}));
            for (const Done& waiter : finished->waiters)
                waiter(outcome);
            startNext();
        });
}

Result<TextDocument> RecognitionQueue::work(const QString& imagePath, const QString& documentPath,
                                            const std::atomic<bool>& cancel)
{
    if (cancel.load())
        return Error{"The text recognition was stopped."};
    if (Result<TextDocument> kept = TextDocument::read(documentPath))
        return kept;
    else if (QFileInfo::exists(documentPath))
        qWarning("%s It is read again.", kept.error().description.c_str());
    QImageReader reader(imagePath, "png");
    const QImage image = reader.read();
    if (image.isNull())
        return Error{"The capture could not be read."};
    TextDocument doc;
    doc.width = image.width();
    doc.height = image.height();
    doc.languages = TextRecognizer::defaultLanguages();
    Result<std::vector<TextDocument::Word>> words = TextRecognizer::recognize(image, doc.languages, &cancel);
    if (!words)
        return words.error();
    doc.words = std::move(*words);
    doc.codes = CodeReader::read(image);
    // A capture removed meanwhile leaves nothing behind.
    if (!QFileInfo::exists(imagePath))
        return Error{"The capture is gone."};
    if (const Status written = doc.write(documentPath); !written)
        return written.error();
    return doc;
}

} // namespace quorvel
