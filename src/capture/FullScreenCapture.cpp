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
    Image handedOn;        // the frame handed to the delivery while it was grabbed
    bool answered = false; // the capture service's last word on it came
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
    const double scale = CaptureGeometry::backingScale(run->screens, display.displayID);
    // A single display's frame goes to the delivery as soon as the grab
    // starts: its top is deflated into the file while the rest arrives.
    std::function<void(Image)> started;
    if (run->displays.size() == 1)
        started = [run, scale](Image growing) {
            if (run->answered)
                return;
            run->handedOn = growing;
            run->deliver({{growing, scale, nullptr}}, [run] {});
        };
    auto done = [run, scale](Result<Image> image) {
        run->answered = true;
        // An abandoned frame was dropped by the delivery; what came instead goes the usual way.
        if (!run->handedOn.isNull() && !run->handedOn.abandoned())
            return;
        if (!image) {
            fail(run, image.error());
            return;
        }
        run->images.push_back({*image, scale, nullptr});
        captureNext(run);
    };
    DisplayCapture::captureDisplay(run->platform.capture, run->screens, display, std::move(done), std::move(started));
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
