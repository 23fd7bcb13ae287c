#include "app/AppDelegate.h"

namespace quorvel {

// The area and window flows need their overlays (selection and picker),
// which are not part of the program yet; the commands are accepted and do nothing.
void AppDelegate::startRegionCapture() {}
void AppDelegate::startWindowCapture() {}

} // namespace quorvel
