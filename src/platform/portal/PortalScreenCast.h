#pragma once

#include "core/LifeToken.h"
#include "PipeWireStream.h"
#include "RestoreTokenStore.h"

#include "core/Result.h"

#include <QDBusConnection>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class UserDefaults;

// A screen-cast session of the desktop's ScreenCast portal: monitors, the
// pointer left out, read through PipeWire. The portal may ask the user once
// which monitor to share; its restore token is kept, so later sessions start
// without asking. The portal honours a token once and hands a new one with
// each start, so the kept one is always the last it gave, or none.
class PortalScreenCast {
public:
    struct Stream {
        QRect logical; // the monitor's place, where the portal says; else only its size
        std::unique_ptr<PipeWireStream> frames;
    };

    PortalScreenCast(QDBusConnection bus, UserDefaults& defaults, QString tokenPath = RestoreTokenStore::defaultPath());
    ~PortalScreenCast();

    // Starts the session; `done` runs once on the main thread.
    void start(std::function<void(Status)> done);
    bool running() const { return !streams_.empty(); }
    const std::vector<Stream>& streams() const { return streams_; }
    // Ends the session and its streams.
    void stop();

private:
    void selectSources();
    void startSession();
    void openRemote(const QVariantList& streams);
    void fail(const QString& why);
    std::optional<QString> takeKeptToken();
    void keep(const QString& token);

    QDBusConnection bus_;
    UserDefaults& defaults_;
    RestoreTokenStore tokens_;
    bool tokenSent_ = false; // a kept token went out and the portal has not answered for it yet
    QString session_;
    std::vector<Stream> streams_;
    std::function<void(Status)> done_;
    LifeToken life_; // what queued callbacks watch
};

} // namespace quorvel
