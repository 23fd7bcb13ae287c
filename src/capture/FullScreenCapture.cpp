#include "FullScreenCapture.h"

#include "CaptureGeometry.h"
#include "DisplayCapture.h"

#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"

#include <memory>

namespace quorvel {

namespace {
// One flow's state, shared by its callbacks; the ticket ends the flow when they are done with it.
struct Run {
    FlowTicketPtr ticket;
    Platform& platform;
    FullScreenCapture::Deliver deliver;
    FullScreenCapture::ShowError showError;
    ScreenList screens;
    std::vector<DisplayInfo> displays;
    std::vector<ScaledImage> images;
};

void fail(const std::shared_ptr<Run>& run, const Error& error)
{
    run->showError(error);
}

void captureNext(const std::shared_ptr<Run>& run)
{
    const std::size_t index = run->images.size();
    if (index == run->displays.size()) {
        // The delivery encodes them, into their files as they are made.
        run->deliver(run->images, [run] {});
        return;
    }
    const DisplayInfo display = run->displays[index];
    DisplayCapture::captureDisplay(run->platform.capture, run->screens, display, [run, display](Result<Image> image) {
        if (!image) {
            fail(run, image.error());
            return;
        }
        run->images.push_back({*image, CaptureGeometry::backingScale(run->screens, display.displayID), nullptr});
        captureNext(run);
    });
}
} // namespace

FullScreenCapture::FullScreenCapture(Platform& platform, Deliver deliver, ShowError showError)
    : platform_(platform), deliver_(std::move(deliver)), showError_(std::move(showError))
{
}

void FullScreenCapture::start(FlowTicketPtr ticket)
{
    auto run = std::make_shared<Run>(Run{std::move(ticket), platform_, deliver_, showError_,
                                         platform_.screens.current(), {}, {}});
    // Displays only: listing windows costs round trips this flow never uses.
    platform_.capture.shareableContent(ContentScope::displaysOnly, [run](Result<ShareableContent> content) {
        if (!content) {
            fail(run, content.error());
            return;
        }
        run->displays = content->displays;
        if (run->displays.empty()) {
            fail(run, DisplayCapture::noDisplayError());
            return;
        }
        captureNext(run);
    });
}

} // namespace quorvel
