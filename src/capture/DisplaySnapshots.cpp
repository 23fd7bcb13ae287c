/*
 * Lists the shareable content, then grabs the displays strictly one at a time, each answer
 * starting the next request. The state lives in one shared run that the pending callback keeps
 * alive. The first error ends the chain, and the images taken so far go with the run.
 */
#include "DisplaySnapshots.h"

#include "DisplayCapture.h"

#include <memory>

namespace quorvel {

namespace {
// The service is held by reference and must outlive the run; the screens are copied, so every
// display is captured against the same list.
struct Run {
    ScreenCaptureService& service;
    ScreenList screens;
    DisplaySnapshots::Done done;
    DisplaySnapshots::Taken taken;
    std::size_t next = 0;
};

void captureNext(const std::shared_ptr<Run>& run)
{
    if (run->next == run->taken.content.displays.size()) {
        run->done(std::move(run->taken));
        return;
    }
    // Advanced before the request, so the answer finds the index already on the following display:
    // with two displays it goes 0, 1, 2, and the third call finishes.
    const DisplayInfo display = run->taken.content.displays[run->next++];
    DisplayCapture::captureDisplay(run->service, run->screens, display, [run, display](Result<Image> image) {
        if (!image) {
            run->done(image.error());
            return;
        }
        // A later display with the same identifier replaces the earlier image.
        run->taken.images[display.displayID] = *image;
        captureNext(run);
    });
}
} // namespace

void DisplaySnapshots::take(ScreenCaptureService& service, const ScreenList& screens, ContentScope scope, Done done)
{
    auto run = std::make_shared<Run>(Run{service, screens, std::move(done), {}, 0});
    service.shareableContent(scope, [run](Result<ShareableContent> content) {
        if (!content) {
            run->done(content.error());
            return;
        }
        // Without this check an empty list would count as finished at once and report success with
        // no images.
        if (content->displays.empty()) {
            run->done(DisplayCapture::noDisplayError());
            return;
        }
        run->taken.content = std::move(*content);
        captureNext(run);
    });
}

void DisplaySnapshots::takeForFlow(ScreenCaptureService& service, const ScreenList& screens, ContentScope scope,
                                   FlowTicketPtr ticket, std::function<void(const Error&)> showError, Then then)
{
    take(service, screens, scope,
         [ticket = std::move(ticket), showError = std::move(showError), then = std::move(then)](
             Result<Taken> taken) mutable {
             if (!taken) {
                 ticket.reset(); // the flow is over before the alert
                 showError(taken.error());
                 return;
             }
             // The flow now lasts as long as `then` keeps the ticket.
             then(std::move(ticket), std::move(*taken));
         });
}

} // namespace quorvel
