#pragma once

#include <functional>
#include <memory>

class QImage;
class QWidget;

namespace quorvel {

class BackgroundRunner;

// Readies a top-level window's drawing surface before the window is first
// shown: the surface is made at the window's size, its fresh pages are
// faulted in on worker threads, and what is slow to draw may be drawn into
// it there. Its first paint otherwise takes each of those faults on the main
// thread: some 40 ms for an editor on a 4K monitor. Only for a window system
// whose windows keep one surface (X11); the owner keeps the window's size
// until `ready`.
class WindowSurfaceWarmup {
public:
    WindowSurfaceWarmup() = default;
    // Waits for pages still being faulted in: the surface goes with the window.
    ~WindowSurfaceWarmup();
    WindowSurfaceWarmup(const WindowSurfaceWarmup&) = delete;
    WindowSurfaceWarmup& operator=(const WindowSurfaceWarmup&) = delete;

    // Once: calls `ready` on the main thread when the surface is in, at once
    // where there is no surface to ready; never after this goes. `draw`, if
    // any, is given the surface on the worker, as an image of the window's
    // pixels; `ready` is handed that image where it was, else null.
    using Draw = std::function<void(QImage& surface)>;
    void start(QWidget& window, BackgroundRunner& runner, Draw draw, std::function<void(const QImage* drawn)> ready);
    bool inProgress() const { return inProgress_; }

private:
    struct Pages;
    std::shared_ptr<Pages> pages_;
    bool inProgress_ = false;
};

} // namespace quorvel
