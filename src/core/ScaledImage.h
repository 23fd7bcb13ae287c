#pragma once

#include "core/Image.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

// A capture and its device pixels per point. `png` holds the one encoding that
// clipboard, file and history share; flows fill it off the main thread.
struct ScaledImage {
    Image image;
    double scale = 1.0;
    std::shared_ptr<const QByteArray> png;
};

// How a flow hands its images on: `done` runs once the delivery is over,
// and the flow ends with it.
using DeliverImages = std::function<void(const std::vector<ScaledImage>& images, std::function<void()> done)>;

} // namespace quorvel
