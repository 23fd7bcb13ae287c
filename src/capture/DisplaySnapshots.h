#pragma once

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
};

} // namespace quorvel
