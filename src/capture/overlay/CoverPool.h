#pragma once

#include "OverlayPanel.h"

#include "platform/Screens.h"
#include "platform/TaskHandle.h"

#include <QPointer>

#include <vector>

namespace quorvel {

class MainQueue;

// Covers kept hidden for a while after an overlay closes, so that the next
// overlay on the same screen reuses the window and its surface. A fresh 4K
// surface's pages fault in twice, in this program as the first frame is
// painted and in the window system as it first reads them, which costs more
// than the whole rest of showing the overlay. Kept covers are dropped, their
// memory given back off the main thread, once none has been used for
// kKeepSeconds: an idle program holds none.
class CoverPool {
public:
    explicit CoverPool(MainQueue& queue) : queue_(queue) {}
    ~CoverPool();
    CoverPool(const CoverPool&) = delete;
    CoverPool& operator=(const CoverPool&) = delete;

    // A kept cover of exactly this placement, or a new one.
    OverlayPanel* take(const QRect& geometry, OverlayWindows kind, double scale);
    // Hides the covers at once; the cover of a single screen is kept where it
    // keeps its surface (X11), the rest retired. Their views go after the
    // event being delivered.
    void give(std::vector<QPointer<OverlayPanel>> panels);
    std::size_t keptCount() const { return kept_.size(); }

    static constexpr double kKeepSeconds = 10;

private:
    MainQueue& queue_;
    std::vector<QPointer<OverlayPanel>> kept_;
    TaskHandle drop_;
};

} // namespace quorvel
