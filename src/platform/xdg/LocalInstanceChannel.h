#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// One running instance per user: a local socket in a folder only the user can
// enter; later invocations hand their command to it and exit.
class LocalInstanceChannel {
public:
    // The socket under $XDG_RUNTIME_DIR/quorvel (or a private folder in /tmp);
    // absent when no folder of ours can be had.
    static std::optional<QString> defaultSocketPath();

    // Lines longer than maxMessageBytes are refused unread.
    LocalInstanceChannel(QString socketPath, int maxMessageBytes);
    ~LocalInstanceChannel();

    // Serializes start-ups, so two instances never both decide to run.
    bool lockStartup();
    void unlockStartup();

    // True when a running instance took the message.
    bool send(const QByteArray& message, int timeoutMs = 2000);
    // Serves messages on the main thread; replaces a socket left by a crashed instance.
    bool listen(std::function<bool(const QByteArray& line)> onMessage);

    const QString& path() const { return path_; }

private:
    void serve();

    QString path_;
    int maxMessageBytes_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    std::function<bool(const QByteArray&)> onMessage_;
};

} // namespace quorvel
