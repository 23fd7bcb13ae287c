#pragma once

#include "platform/xdg/InstanceEndpoint.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <list>
#include <memory>

namespace quorvel {

// Serves the instance's control socket on the main thread, once an
// InstanceEndpoint has taken the lock and bound the socket. It takes the
// connections itself (not through QLocalServer, which closes for good on the
// first failed accept and removes the socket's path on the way), so nothing a
// client does ends the channel: at most kMaxClients are open at once (a newer
// one lets the oldest go), each for at most kIdleMs, a failed accept is tried
// again shortly, and a socket removed from the folder is put back.
class LocalInstanceChannel {
public:
    static constexpr int kMaxClients = 16;
    static constexpr int kIdleMs = 2000;

    // Lines longer than maxMessageBytes are refused unread.
    LocalInstanceChannel(std::unique_ptr<InstanceEndpoint> instance, int maxMessageBytes);
    ~LocalInstanceChannel();
    LocalInstanceChannel(const LocalInstanceChannel&) = delete;
    LocalInstanceChannel& operator=(const LocalInstanceChannel&) = delete;

    // Each well-formed line (`accepts`) is answered "ok", and `perform` is
    // called for it from the event loop only once the client has read that
    // answer and gone, so a command that opens a modal alert never keeps its
    // client waiting, and a command whose client gave up first (it has told
    // its user that the instance does not respond) is never performed.
    bool serve(std::function<bool(const QByteArray& line)> accepts,
               std::function<void(const QByteArray& line)> perform);

private:
    struct Client;

    void listenOn(int fd);
    void acceptPending();
    void read(Client& client);
    void expire(Client& client);
    void finish(Client& client, bool perform);
    bool dropOldest();
    void keepPlace(bool listenerBroken);
    void checkFolder();
    void watchFolder();

    std::unique_ptr<InstanceEndpoint> instance_;
    int maxMessageBytes_;
    std::function<bool(const QByteArray&)> accepts_;
    std::function<void(const QByteArray&)> perform_;
    QObject context_; // what is queued goes with the channel
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> listening_;
    QTimer retryAccept_;
    QTimer keepPlace_;
    // Made once the program's event loop exists: serve(), not the constructor.
    std::unique_ptr<QFileSystemWatcher> folderWatch_;
    std::list<std::unique_ptr<Client>> clients_; // oldest first
    int open_ = 0;
};

} // namespace quorvel
