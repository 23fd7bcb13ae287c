/*
 * Runs PNG encoding on the runner's workers and passes the finished list to `done`. Both overloads
 * keep the images in a shared list that the work fills and the completion then empties by moving,
 * without a lock, so the completion must not start before the work has ended.
 */
#include "BackgroundEncoder.h"

#include "Png.h"

#include "core/BackgroundRunner.h"

#include <memory>

namespace quorvel {

void BackgroundEncoder::encode(std::vector<ScaledImage> images, Done done)
{
    // The workers get the images alone, so nothing of the caller's ends on them.
    auto shared = std::make_shared<std::vector<ScaledImage>>(std::move(images));
    runner_.runInBackground(
        [shared] {
            // An image that already has its PNG keeps it; a failed encoding leaves the pointer
            // null and the loop goes on.
            for (ScaledImage& image : *shared)
                if (!image.png)
                    image.png = Png::encodeShared(image.image, image.scale);
        },
        [shared, done = std::move(done)] { done(std::move(*shared)); });
}

void BackgroundEncoder::encode(std::function<std::optional<Image>()> make, double scale, Done done)
{
    auto shared = std::make_shared<std::vector<ScaledImage>>(1, ScaledImage{Image(), scale, nullptr});
    runner_.runInBackground(
        [shared, make = std::move(make)] {
            ScaledImage& image = shared->front();
            if (auto made = make()) {
                image.image = std::move(*made);
                image.png = Png::encodeShared(image.image, image.scale);
            }
        },
        [shared, done = std::move(done)] { done(std::move(*shared)); });
}

} // namespace quorvel
