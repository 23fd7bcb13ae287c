#pragma once

#include "core/LifeToken.h"
#include "markup/MarkupToolbar.h"

#include <QFont>

#include <vector>

namespace quorvel {

class MainQueue;

// Loads ahead what the process's first editor would otherwise load on the
// main thread as it opens, some 25 ms: the font system, the toolbar's fonts
// and its icons, each looked up in the icon theme and drawn. The font system
// is read on a worker. The rest must be the main thread's, so it comes a
// piece per turn of the event loop: about a millisecond each, but 5 to 9 ms
// for the icon theme's index, which Qt reads in one go. Meant for the moment
// an editor becomes likely, the pointer on a capture's thumbnail: what it
// loads stays resident, so a user who never edits is spared it.
class EditorWarmup {
public:
    explicit EditorWarmup(MainQueue& queue);
    EditorWarmup(const EditorWarmup&) = delete;
    EditorWarmup& operator=(const EditorWarmup&) = delete;

    // Once a process; icons are drawn at this device pixel ratio.
    void start(qreal devicePixelRatio);
    bool done() const { return started_ && named_ && icons_.empty() && fonts_.empty(); }

private:
    void next();

    MainQueue& queue_;
    bool started_ = false;
    qreal ratio_ = 1.0;
    std::vector<QFont> fonts_;
    bool named_ = false; // icons_ filled, which reads the icon theme's index
    std::vector<MarkupToolbar::IconName> icons_;
    LifeToken life_;
};

} // namespace quorvel
