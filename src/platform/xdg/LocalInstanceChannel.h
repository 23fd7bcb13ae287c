#pragma once

#include "platform/xdg/InstanceEndpoint.h"

#include <QByteArray>
#include <QLocalServer>

#include <functional>
#include <memory>

namespace quorvel {

// Serves the instance's control socket on the main thread, once an
// InstanceEndpoint has taken the lock and bound the socket.
class LocalInstanceChannel {
public:
    // Lines longer than maxMessageBytes are refused unread.
    LocalInstanceChannel(std::unique_ptr<InstanceEndpoint> instance, int maxMessageBytes);
    ~LocalInstanceChannel();
    LocalInstanceChannel(const LocalInstanceChannel&) = delete;
    LocalInstanceChannel& operator=(const LocalInstanceChannel&) = delete;

    // Each well-formed line (`accepts`) is answered "ok" first, and only then
    // is `perform` called for it from the event loop, so a command that opens
    // a modal alert never keeps its client waiting.
    bool serve(std::function<bool(const QByteArray& line)> accepts,
               std::function<void(const QByteArray& line)> perform);

private:
    void acceptPending();

    std::unique_ptr<InstanceEndpoint> instance_;
    int maxMessageBytes_;
    QLocalServer server_;
    std::function<bool(const QByteArray&)> accepts_;
    std::function<void(const QByteArray&)> perform_;
};

} // namespace quorvel
