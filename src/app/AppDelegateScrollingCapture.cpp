#include "app/AppDelegate.h"

namespace quorvel {

// The scrolling session (its heads-up panel and capture clock) is not part of
// the program yet; the command is accepted and does nothing.
void AppDelegate::startScrollingCapture() {}

} // namespace quorvel
