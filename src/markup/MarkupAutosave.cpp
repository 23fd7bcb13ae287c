/*
 * Turns a run of document changes into few disk writes. changed() stores the newest bytes and
 * starts one timer; changes that come while it runs just replace the bytes. flush() then has a
 * worker run writeLatest(), where two counters tell whether the disk is behind. The lane lock is
 * taken before the data lock.
 */
#include "MarkupAutosave.h"

#include "core/AtomicFile.h"
#include "platform/MainQueue.h"

#include <QFile>

namespace quorvel {

MarkupAutosave::MarkupAutosave(MainQueue& queue, QString path, std::function<void(const Error&)> onFailure)
    : queue_(queue), state_(std::make_shared<State>()), onFailure_(std::move(onFailure))
{
    state_->path = std::move(path);
}

MarkupAutosave::~MarkupAutosave()
{
    // The timer's callback uses this object, so it must not fire once the object is gone.
    if (pending_)
        pending_->cancel();
}

void MarkupAutosave::changed(QByteArray document)
{
    {
        std::lock_guard lock(state_->data);
        if (state_->removed)
            return;
        state_->latest = std::move(document);
        ++state_->sequence;
    }
    if (!pending_)
        schedule();
}

void MarkupAutosave::schedule()
{
    pending_ = queue_.schedule(kDelay, [this] {
        pending_.reset();
        flush();
    });
}

std::optional<Error> MarkupAutosave::writeLatest(State& state)
{
    std::lock_guard lane(state.lane);
    QByteArray bytes;
    quint64 sequence = 0;
    {
        std::lock_guard data(state.data);
        // Checked with the lane held, so a second queued write finds its document already written
        // and does nothing.
        if (state.removed || state.written >= state.sequence)
            return std::nullopt;
        bytes = state.latest;
        sequence = state.sequence;
    }
    const Status status = AtomicFile::write(bytes, state.path);
    // A failed write is tried again with the next change.
    if (!status)
        return status.error();
    // The number copied with the bytes is recorded, not the present one: if change 4 arrives while
    // 3 is being written, written becomes 3 and the next flush still finds 4 due.
    std::lock_guard data(state.data);
    state.written = sequence;
    return std::nullopt;
}

void MarkupAutosave::flush()
{
    if (pending_) {
        pending_->cancel();
        pending_.reset();
    }
    auto failure = std::make_shared<std::optional<Error>>();
    // The completion holds no editor: it may come after the editor went.
    queue_.runInBackground([state = state_, failure] { *failure = writeLatest(*state); },
                           [failure, report = onFailure_] {
                               if (*failure && report)
                                   report(**failure);
                           });
}

void MarkupAutosave::flushNow()
{
    if (pending_) {
        pending_->cancel();
        pending_.reset();
    }
    writeLatest(*state_);
}

void MarkupAutosave::remove(std::function<void()> done)
{
    if (pending_) {
        pending_->cancel();
        pending_.reset();
    }
    {
        std::lock_guard data(state_->data);
        state_->removed = true;
    }
    // After the write in flight, which holds the lane; none starts after this.
    queue_.runInBackground(
        [state = state_] {
            std::lock_guard lane(state->lane);
            QFile::remove(state->path);
        },
        done ? std::move(done) : [] {});
}

} // namespace quorvel
