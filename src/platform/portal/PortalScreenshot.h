#pragma once

#include "core/LifeToken.h"
#include "core/Result.h"

#include <QDBusConnection>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class MainQueue;

// Pictures of the whole desktop from the Screenshot portal, without asking
// the user (non-interactive). Requests made in one turn of the event loop
// share one picture, and a request never gets a picture taken before it was
// made: those that come while the portal works wait for the next one.
//
// The portal leaves the picture in a file; it is read and deleted at once,
// so no copy of the screen stays readable in a shared temporary folder.
//
// A portal that says no does not say why; the desktop's permission store
// does, and a refusal the user made is told as one, with how to undo it.
class PortalScreenshot {
public:
    using Picture = std::shared_ptr<const QImage>;
    using Answer = std::function<void(Result<Picture>)>;

    PortalScreenshot(MainQueue& queue, QDBusConnection bus);
    ~PortalScreenshot();
    void take(Answer answer);

private:
    void start();
    void finish(Result<Picture> picture);
    void explainFailure(unsigned response, const QString& why);

    MainQueue& queue_;
    QDBusConnection bus_;
    std::vector<Answer> next_;
    std::vector<Answer> taking_;
    bool scheduled_ = false;
    LifeToken life_; // what queued callbacks watch
};

} // namespace quorvel
