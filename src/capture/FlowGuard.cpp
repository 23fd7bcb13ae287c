#include "FlowGuard.h"

#include "platform/MainQueue.h"
#include "platform/ScreenCaptureService.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace quorvel {

FlowTicket::~FlowTicket()
{
    for (auto it = cleanups_.rbegin(); it != cleanups_.rend(); ++it)
        if (*it)
            (*it)();
    *active_ = false;
}

void FlowTicket::onEnd(std::function<void()> cleanup)
{
    cleanups_.push_back(std::move(cleanup));
}

FlowGuard::FlowGuard(ScreenCaptureService& capture, UserDefaults& defaults, Workspace& workspace, MainQueue& mainQueue)
    : capture_(capture), defaults_(defaults), workspace_(workspace), mainQueue_(mainQueue)
{
}

bool FlowGuard::checkPermission()
{
    if (capture_.preflightAccess())
        return true;
    const bool askedBefore = defaults_.get(Preferences::didRequestScreenRecording);
    defaults_.set(Preferences::didRequestScreenRecording, true);
    capture_.requestAccess();
    // The capture service's own request has asked the user already; a desktop
    // without this settings page leaves nothing more to say.
    if (askedBefore)
        workspace_.openUrl(
            QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"),
            [](const Status&) {});
    return false;
}

bool FlowGuard::begin(std::function<void(FlowTicketPtr)> body)
{
    if (!checkPermission())
        return false;
    if (*active_)
        return false;
    *active_ = true;
    FlowTicketPtr ticket(new FlowTicket(active_));
    MainQueue* queue = &mainQueue_;
    auto run = [queue, ticket, body = std::move(body)]() mutable {
        queue->async([ticket = std::move(ticket), body = std::move(body)]() mutable { body(std::move(ticket)); });
    };
    if (removeThumbnail_)
        removeThumbnail_(std::move(run));
    else
        run();
    return true;
}

} // namespace quorvel
