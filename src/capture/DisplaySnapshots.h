#pragma once

#include "core/Image.h"

#include <cstdint>
#include <map>

namespace quorvel {

// The frozen image of every display, by display identifier.
using SnapshotMap = std::map<std::uint32_t, Image>;

} // namespace quorvel
