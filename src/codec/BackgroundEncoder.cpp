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
            for (ScaledImage& image : *shared)
                if (!image.png)
                    if (auto png = Png::encode(image.image, image.scale))
                        image.png = std::make_shared<const QByteArray>(std::move(*png));
        },
        [shared, done = std::move(done)] { done(std::move(*shared)); });
}

} // namespace quorvel
