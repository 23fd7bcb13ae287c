#pragma once

#include <Qt>

#include <initializer_list>

namespace quorvel {

// Loads these pointer shapes from the cursor theme now. The first window to
// show a shape reads the theme's files on the main thread, which took 10 ms
// or more in the middle of the first capture; Qt keeps a shape once loaded.
void warmUpCursors(std::initializer_list<Qt::CursorShape> shapes);

} // namespace quorvel
