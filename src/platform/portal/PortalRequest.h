#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>

namespace quorvel {

// One call of a desktop portal method that answers through a Request object's
// Response signal. The signal is subscribed to before the call goes out, on
// the path the portal will use, so an answer can never slip past; the call's
// own reply may name another path (older portals), which is then followed.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    // Portal response codes: 0 success, 1 cancelled by the user, 2 otherwise ended.
    using Done = std::function<void(unsigned response, const QVariantMap& results)>;

    // `arguments` end with the options map, to which the handle token is added.
    // `done` runs once on the main thread; a portal that does not answer
    // within `timeoutMs` counts as response 2 with an "error" entry.
    static void call(const QDBusConnection& bus, const QString& interface, const QString& method,
                     QVariantList arguments, int timeoutMs, Done done);

    static const QString kService;
    static const QString kPath;

private Q_SLOTS:
    void response(uint code, const QVariantMap& results);

private:
    PortalRequest(const QDBusConnection& bus, Done done);
    void follow(const QString& path);
    void finish(unsigned code, const QVariantMap& results);

    QDBusConnection bus_;
    QString path_;
    Done done_;
    QTimer timeout_;
};

} // namespace quorvel
