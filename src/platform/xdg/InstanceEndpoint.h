#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// One running instance per user: the instance holds an exclusive lock on a
// file in a folder only the user can enter for its whole life, and listens on
// a socket beside it; later starts hand their command over and exit. This is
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

    // $XDG_RUNTIME_DIR/quorvel (or a private folder in /tmp); absent when no
    // folder of ours can be had.
    static std::optional<std::string> defaultFolder();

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
    // Its path is still removed when this object goes, before the lock is.
    int takeListener();

    std::string socketPath() const;
    std::string lockPath() const;

private:
    bool bindSocket();

    std::string folder_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    bool bound_ = false;
};

} // namespace quorvel
