#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace quorvel {

class BackgroundRunner;

// Readies a top-level window's drawing surface before the window is first
// shown: the surface is made at the window's size and its fresh pages are
// faulted in on worker threads. Its first paint otherwise takes each of
// those faults on the main thread: some 40 ms for an editor on a 4K monitor.
// Only for a window system whose windows keep one surface (X11); the owner
// keeps the window's size until `ready`.
class WindowSurfaceWarmup {
public:
    WindowSurfaceWarmup() = default;
    // Waits for pages still being faulted in: the surface goes with the window.
    ~WindowSurfaceWarmup();
    WindowSurfaceWarmup(const WindowSurfaceWarmup&) = delete;
    WindowSurfaceWarmup& operator=(const WindowSurfaceWarmup&) = delete;

    // Once: calls `ready` on the main thread when the surface is in, at once
    // where there is no surface to ready. Never after this goes.
    void start(QWidget& window, BackgroundRunner& runner, std::function<void()> ready);
    bool inProgress() const { return inProgress_; }

private:
    struct Pages;
    std::shared_ptr<Pages> pages_;
    bool inProgress_ = false;
};

} // namespace quorvel
