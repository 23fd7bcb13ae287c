#pragma once

#include "OverlayPanel.h"
#include "PrefillJob.h"

#include "platform/Screens.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QImage;
class QWidget;

namespace quorvel {

class CoverPool;
class MainQueue;
class Workspace;

// The covers an overlay controller puts over the screens: one panel per
// screen, shown once their first frames are painted off the main thread,
// the input grabbed on the panel under the pointer, and on closing the
// panels retired and the window that was active before made active again.
class OverlayCovers {
public:
    // What goes on one screen: the view (the panel takes it), and the work
    // that paints its first frame into a surface, which may decline.
    struct Cover {
        QWidget* view = nullptr;
        std::function<std::function<void()>(QImage& surface)> prefill;
    };
    // A screen's cover, or one without a view to leave that screen bare.
    using MakeCover = std::function<Cover(const Screen&)>;
    // After the covers show: whether the grab was had.
    using Shown = std::function<void(bool holdsInput)>;

    OverlayCovers(Screens& screens, Workspace& workspace, MainQueue& queue);
    ~OverlayCovers();
    OverlayCovers(const OverlayCovers&) = delete;
    OverlayCovers& operator=(const OverlayCovers&) = delete;

    void setInputGrab(InputGrab grab) { grab_ = std::move(grab); }
    // Where the panels come from and go back to; without one each is made and retired.
    void setPool(CoverPool* pool) { pool_ = pool; }

    // False, with nothing made, when no screen got a cover. `pointer` tells
    // where the pointer is, in window-system coordinates.
    bool begin(const MakeCover& make, std::function<QPointF()> pointer, Shown shown);
    // Only the first call acts (true then); the covers never show after it.
    bool close();
    bool isClosed() const { return closed_; }

    const std::vector<QPointer<OverlayPanel>>& panels() const { return panels_; }
    // The panel over a point of the window system's pixels (see OverlayPanel::toNative).
    OverlayPanel* panelAt(QPointF native) const;
    // A point of the window system's coordinates as its pixels, through the
    // panel that holds it; nothing when none does.
    std::optional<QPointF> toNative(QPointF windowSystemPoint) const;

private:
    void reveal();

    Screens& screens_;
    Workspace& workspace_;
    MainQueue& queue_;
    InputGrab grab_;
    CoverPool* pool_ = nullptr;
    PrefillJob prefill_;
    std::vector<QPointer<OverlayPanel>> panels_;
    std::function<QPointF()> pointer_;
    Shown shown_;
    std::uint64_t previousWindow_ = 0;
    bool closed_ = false;
};

} // namespace quorvel
