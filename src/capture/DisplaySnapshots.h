#pragma once

#include "FlowGuard.h"

#include "core/Image.h"
#include "core/Result.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"

#include <cstdint>
#include <functional>
#include <map>

namespace quorvel {

// The frozen image of every display, by display identifier.
using SnapshotMap = std::map<std::uint32_t, Image>;

// Freezes every display before an overlay covers it: the shareable content,
// then one whole-display image per display, taken one after another.
class DisplaySnapshots {
public:
    struct Taken {
        ShareableContent content;
        SnapshotMap images;
    };
    using Done = std::function<void(Result<Taken>)>;

    // Fails with the service's error, or with "No display found to capture."
    // when the content lists no display. `done` runs on the main queue.
    static void take(ScreenCaptureService& service, const ScreenList& screens, ContentScope scope, Done done);

    // The same as the first step of a flow: on failure the flow ends (its
    // ticket goes) before `showError`'s alert; otherwise `then` carries on.
    using Then = std::function<void(FlowTicketPtr ticket, Taken taken)>;
    static void takeForFlow(ScreenCaptureService& service, const ScreenList& screens, ContentScope scope,
                            FlowTicketPtr ticket, std::function<void(const Error&)> showError, Then then);
};

} // namespace quorvel
