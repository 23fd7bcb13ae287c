#pragma once

#include "core/Geometry.h"
#include "core/Image.h"
#include "core/Result.h"

#include <cstdint>
#include <functional>
#include <optional>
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
    // One of a run of frames a few times a second (a scrolling session's):
    // a backend may read them from a stream rather than take each anew.
    bool partOfRun = false;
};

// What a backend can do; a flow it cannot serve says so instead of failing.
struct Capabilities {
    bool windowList = true;    // other programs' windows can be listed
    bool globalHotKeys = true; // system-wide shortcuts can be registered
    bool windowCapture = true; // one window can be captured alone
};

// The window system's screen-capture service. Answers come later, on the
// main queue, never before the call returns.
class ScreenCaptureService {
public:
    virtual ~ScreenCaptureService() = default;
    virtual Capabilities capabilities() const = 0;
    virtual bool preflightAccess() = 0;
    virtual void requestAccess() = 0;
    virtual void shareableContent(ContentScope scope, std::function<void(Result<ShareableContent>)> done) = 0;
    // Exactly configuration.width × height pixels, or an error.
    virtual void captureImage(const ContentFilter& filter, const CaptureConfiguration& configuration,
                              std::function<void(Result<Image>)> done) = 0;
    // The same, for a caller that can start on the top rows while the rest
    // arrive: `started` may come first with the image still growing
    // (Image::growing), then `done` with the whole image or an error. When
    // the growing image was abandoned, `done` may still bring a whole one
    // taken another way.
    virtual void captureGrowing(const ContentFilter& filter, const CaptureConfiguration& configuration,
                                std::function<void(Image)> /*started*/, std::function<void(Result<Image>)> done)
    {
        captureImage(filter, configuration, std::move(done));
    }
    // Gives back what is kept between captures (shared memory, buffers)
    // once the program is idle; the next capture takes it anew.
    virtual void releaseCaches() = 0;
};

} // namespace quorvel
