#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// One running instance per user. The instance holds an exclusive lock on a
// file in a folder only the user can enter for its whole life, and serves a
// local socket beside it; later invocations hand their command over and exit.
class LocalInstanceChannel {
public:
    // What trying to reach a running instance gave.
    enum class Reach {
        answered,  // it took the message
        refused,   // it answered, but not "ok"
        noAnswer,  // something listens there but said nothing in time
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
    static std::optional<QString> defaultFolder();

    // Lines longer than maxMessageBytes are refused unread.
    LocalInstanceChannel(QString folder, int maxMessageBytes);
    ~LocalInstanceChannel();
    LocalInstanceChannel(const LocalInstanceChannel&) = delete;
    LocalInstanceChannel& operator=(const LocalInstanceChannel&) = delete;

    // Hands the message to the running instance or, when there is none,
    // takes the lock and binds the socket (Step::becomeInstance). Waits at
    // most waitMs for an instance that is starting or busy.
    Step start(const QByteArray& message, int waitMs = 5000);

    // One attempt to reach the instance at the socket.
    Reach send(const QByteArray& message, int answerTimeoutMs);
    // Takes the exclusive lock, kept until this object goes.
    Lock tryLock();

    // Serves messages on the main thread once start() made this the instance.
    // Each well-formed line (`accepts`) is answered "ok" first, and only then
    // is `perform` called for it from the event loop, so a command that opens
    // a modal alert never keeps its client waiting.
    bool serve(std::function<bool(const QByteArray& line)> accepts,
               std::function<void(const QByteArray& line)> perform);

    QString socketPath() const;
    QString lockPath() const;

private:
    bool bindSocket();
    void acceptPending();

    QString folder_;
    int maxMessageBytes_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    QLocalServer server_;
    std::function<bool(const QByteArray&)> accepts_;
    std::function<void(const QByteArray&)> perform_;
};

} // namespace quorvel
