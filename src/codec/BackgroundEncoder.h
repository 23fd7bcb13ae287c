#pragma once

#include "core/ScaledImage.h"

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

class BackgroundRunner;

// The one way a capture's PNG is made off the main thread: encoded on the
// runner's workers, handed back on the main thread.
class BackgroundEncoder {
public:
    using Done = std::function<void(std::vector<ScaledImage> images)>;

    explicit BackgroundEncoder(BackgroundRunner& runner) : runner_(runner) {}

    // Gives each image without a `png` its encoding (none where it cannot be
    // encoded) and then calls `done` with the images in their order. `done`
    // always runs later, on the main thread.
    void encode(std::vector<ScaledImage> images, Done done);
    // The same for one image that `make` paints on the worker first (absent
    // where it cannot be made: it is handed on empty, without its PNG).
    void encode(std::function<std::optional<Image>()> make, double scale, Done done);

private:
    BackgroundRunner& runner_;
};

} // namespace quorvel
