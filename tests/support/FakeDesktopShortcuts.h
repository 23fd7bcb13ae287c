#pragma once

#include "platform/DesktopShortcuts.h"

#include <optional>

namespace quorvel::test {

// A desktop whose settings take shortcuts when `present`: keeps what it was
// given, and answers `outcomes` (every one added when empty) or `failure`.
class FakeDesktopShortcuts : public DesktopShortcuts {
public:
    bool present = false;
    std::optional<Error> failure;
    std::vector<DesktopShortcutOutcome> outcomes;
    std::vector<std::vector<DesktopShortcut>> calls;

    bool available() const override { return present; }
    QString settingsPlace() const override { return QStringLiteral("Settings \u203a Keyboard"); }
    Result<std::vector<DesktopShortcutOutcome>> add(const std::vector<DesktopShortcut>& shortcuts) override
    {
        calls.push_back(shortcuts);
        if (failure)
            return *failure;
        if (!outcomes.empty())
            return outcomes;
        return std::vector<DesktopShortcutOutcome>(shortcuts.size(), DesktopShortcutOutcome::added);
    }
};

} // namespace quorvel::test
