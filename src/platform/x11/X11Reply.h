#pragma once

#include <cstdlib>
#include <memory>

namespace quorvel {

// An xcb reply (or error) that frees itself.
template <typename T>
using X11Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
X11Reply<T> reply(T* p)
{
    return X11Reply<T>(p, &std::free);
}

} // namespace quorvel
