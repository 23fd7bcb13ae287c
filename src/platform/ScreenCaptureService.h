#pragma once

#include "core/Geometry.h"
#include "core/Image.h"
#include "core/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

struct DisplayInfo {
    std::uint32_t displayID = 0;
    double width = 0;  // points
    double height = 0; // points
    // The display's own pixels, as the backend counts them; 0 when unknown.
    // Pixel sizes travel as counted: points × scale can miss by one.
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool operator==(const DisplayInfo&) const = default;
};

struct WindowInfo {
    std::uint32_t windowID = 0;
    Rect frame;      // window-list space: points, top-left of the primary display, y down
    int layer = 0;   // 0 normal; 20 and above docks and panels; negative for the desktop
    bool isOnScreen = true;
    std::string title;
    std::int64_t processID = 0; // 0 when unknown
    std::string applicationName;
    int pixelWidth = 0; // the frame's own pixels; 0 when unknown
    int pixelHeight = 0;
    bool operator==(const WindowInfo&) const = default;
};

// Listing windows costs a few round trips per window; display-only callers skip it.
enum class ContentScope { displaysAndWindows, displaysOnly };

struct ShareableContent {
    std::vector<DisplayInfo> displays; // stable order; the first is the primary
    std::vector<WindowInfo> windows;   // front to back
};

// What to show: a display minus some windows, or one window alone.
struct ContentFilter {
    enum class Kind { display, window } kind = Kind::display;
    DisplayInfo display;
    std::vector<WindowInfo> excluding;
    WindowInfo window;
};

struct CaptureConfiguration {
    int width = 0;  // output pixels
    int height = 0;
    std::optional<Rect> sourceRect; // display-local points
    bool showsCursor = false;
};

// The window system's screen-capture service. Calls block and are made off
// the main thread; they must be safe to call from any one thread at a time.
class ScreenCaptureService {
public:
    virtual ~ScreenCaptureService() = default;
    virtual bool preflightAccess() = 0;
    virtual void requestAccess() = 0;
    virtual Result<ShareableContent> shareableContent(ContentScope scope = ContentScope::displaysAndWindows) = 0;
    // Exactly configuration.width × height pixels, or an error.
    virtual Result<Image> captureImage(const ContentFilter& filter, const CaptureConfiguration& configuration) = 0;
};

} // namespace quorvel
