#pragma once

#include "core/Image.h"

#include <QByteArray>

#include <memory>

namespace quorvel {

// A capture and its device pixels per point. `png` holds the one encoding that
// clipboard, file and history share; flows fill it off the main thread.
struct ScaledImage {
    Image image;
    double scale = 1.0;
    std::shared_ptr<const QByteArray> png;
};

} // namespace quorvel
