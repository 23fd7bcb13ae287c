#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// One running instance per user: the instance holds an exclusive lock on a
// folder only the user can enter for its whole life (on the folder itself, so
// it holds even when a cleaner removes the files in it, and on the file
// instance.lock in it, which is what earlier versions lock), and listens on a
// socket there; later starts hand their command over and exit. This is
// the part without any event loop (plain POSIX), so a start that only
// forwards a command loads no Qt; LocalInstanceChannel serves the socket.
class InstanceEndpoint {
public:
    // What trying to reach a running instance gave.
    enum class Reach {
        answered,  // it took the message
        refused,   // it answered, but not "ok"
        noAnswer,  // something listens there but said nothing in time
        hungUp,    // it closed the connection without a word: it is ending
        absent,    // no socket at the path
        stale,     // a socket that no one listens on (connecting was refused)
        unusable,  // the place cannot serve as a channel (not a socket, no access …)
    };
    // What the starting process does next.
    enum class Step {
        done,           // the running instance has the command
        refused,        // the running instance turned the command down
        becomeInstance, // the lock is ours: serve the socket
        wait,           // another process holds the lock and has not begun to serve yet
        notResponding,  // an instance holds the lock but does not answer
        runOnce,        // no channel can be had: do the work here and leave
    };

    enum class Lock {
        taken,         // ours now
        heldElsewhere, // another process has it
        unavailable,   // the lock file cannot be had
    };

    // The pure rule behind start(): a socket is replaced only when it is
    // absent or stale and the lock could be taken.
    static Step decide(Reach reach, Lock lock, bool outOfTime);

    // $XDG_RUNTIME_DIR/quorvel (or /tmp/quorvel-UID without it); when that
    // is not a private folder of ours (another user made it first, say), the
    // per-user ${XDG_CACHE_HOME:-~/.cache}/quorvel-runtime. Absent when no
    // folder of ours can be had.
    static std::optional<std::string> defaultFolder();
    // The first of the candidates that is, or could be made, a folder of ours
    // only: a real directory (not followed through a symlink), owned by us and
    // closed to everyone else. Every start given the same candidates agrees.
    static std::optional<std::string> folderAmong(const std::vector<std::string>& candidates);

    explicit InstanceEndpoint(std::string folder);
    ~InstanceEndpoint();
    InstanceEndpoint(const InstanceEndpoint&) = delete;
    InstanceEndpoint& operator=(const InstanceEndpoint&) = delete;

    // Hands the message to the running instance or, when there is none,
    // takes the lock and binds the socket (Step::becomeInstance). Waits at
    // most waitMs for an instance that is starting or busy.
    Step start(std::string_view message, int waitMs = 5000);

    // Only the first attempt of start(), without touching the lock: the step
    // when a running instance settled it (done, refused, notResponding);
    // absent when only a start that may take the lock can tell.
    std::optional<Step> forward(std::string_view message, int waitMs = 5000);

    // One attempt to reach the instance at the socket.
    Reach send(std::string_view message, int answerTimeoutMs);
    // Takes the exclusive lock, kept until this object goes.
    Lock tryLock();

    // The socket start() bound, handed to whoever serves it (-1 when none).
    // Its path is still removed when this object goes (if it is still the
    // socket bound here), before the lock is.
    int takeListener();

    // Keeps the place of the lock holder while it runs, called now and then:
    // puts the lock file and the socket back when they were removed (never
    // over a socket someone else serves) and refreshes their access time every
    // few hours. With listenerBroken, binds a new socket in place of its own.
    // The listener of a socket bound anew, which replaces the one served so
    // far; -1 when nothing had to (or could) be bound.
    int keepPlace(bool listenerBroken = false);

    // The socket that start() or keepPlace() bound is still at its path.
    bool socketInPlace() const;

    const std::string& folder() const { return folder_; }
    std::string socketPath() const;
    std::string lockPath() const;

private:
    int bindSocket();
    bool lockFile();
    void refreshAccessTimes();

    std::string folder_;
    int folderFd_ = -1; // locked once the lock is ours
    int lockFd_ = -1;
    bool locked_ = false;
    int listenFd_ = -1;
    bool bound_ = false;
    // What is bound at the socket's path, to tell it from what another put there.
    unsigned long long socketDevice_ = 0, socketInode_ = 0;
    std::chrono::steady_clock::time_point touched_{};
};

} // namespace quorvel
