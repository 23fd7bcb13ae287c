#pragma once

#include "core/Result.h"
#include "platform/TaskHandle.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvel {

class MainQueue;

// Keeps one editor's marks document on the disk: each change is written
// within kDelay seconds, atomically and on the queue's workers, newest
// last. The writes' state is shared with the work in flight, so a write
// given before the editor goes still lands, and never over a newer one.
class MarkupAutosave {
public:
    static constexpr double kDelay = 0.4;

    // `onFailure` hears of each failed write, on the main thread, even after this object went.
    MarkupAutosave(MainQueue& queue, QString path, std::function<void(const Error&)> onFailure = {});
    ~MarkupAutosave();

    const QString& path() const { return state_->path; }
    // The document as it is now; written soon.
    void changed(QByteArray document);
    // Writes what is pending without waiting for the delay.
    void flush();
    // Writes on the calling thread what the workers have not: for an
    // editor that goes with the program, when no worker may run any more.
    void flushNow();
    // Deletes the kept document once the writes in flight are done; nothing is written after.
    void remove(std::function<void()> done = {});

private:
    struct State {
        QString path;
        std::mutex lane; // one write at a time, in the order of the changes
        // Held only to hand the document over, never across a write, so a
        // change on the main thread never waits for the disk.
        std::mutex data;
        QByteArray latest;
        quint64 sequence = 0;
        quint64 written = 0;
        bool removed = false;
    };
    // Writes the newest document unless a newer write or the removal came first.
    static std::optional<Error> writeLatest(State& state);
    void schedule();

    MainQueue& queue_;
    std::shared_ptr<State> state_;
    std::function<void(const Error&)> onFailure_;
    std::optional<TaskHandle> pending_;
};

} // namespace quorvel
