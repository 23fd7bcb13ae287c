#include "FlowGuard.h"

#include "platform/MainQueue.h"
#include "platform/ScreenCaptureService.h"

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

FlowGuard::FlowGuard(ScreenCaptureService& capture, MainQueue& mainQueue) : capture_(capture), mainQueue_(mainQueue) {}

bool FlowGuard::checkPermission()
{
    if (capture_.preflightAccess())
        return true;
    // The service's own request is all the asking there is: no desktop here
    // has a settings page of its own for screen capture.
    capture_.requestAccess();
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
