#pragma once

#include "core/LifeToken.h"
#include "platform/DesktopShortcuts.h"

#include <cstddef>
#include <vector>

namespace quorvel {

struct Platform;

// How a person reaches Quorvel where the desktop gives it less than a tray
// and held shortcuts: the shortcuts added to the desktop's own settings, on
// a yes asked once, and a word, once, where no tray shows the icon.
class DesktopReach {
public:
    explicit DesktopReach(Platform& platform) : platform_(platform) {}
    void setShortcuts(std::vector<DesktopShortcut> shortcuts) { shortcuts_ = std::move(shortcuts); }

    // Once the hot keys are answered: true when the offer is to be made now
    // (none was held, the desktop's settings take shortcuts, not yet asked).
    // It stands for the desktop's binding explanation, which is then not shown.
    bool claimOffer(std::size_t acceptedHotKeys);
    void offerShortcuts();
    void addShortcuts();
    void explainMissingTrayOnce();

    static QString missingTrayText();

private:
    void report(const Result<std::vector<DesktopShortcutOutcome>>& outcomes);

    Platform& platform_;
    std::vector<DesktopShortcut> shortcuts_;
    bool adding_ = false; // two at once would both find the shortcuts missing
    LifeToken life_;
};

} // namespace quorvel
