#pragma once

#include "platform/Panels.h"

namespace quorvel {

// Qt's own folder dialog, the same on every desktop and scriptable in tests.
class QtPanels : public Panels {
public:
    std::optional<QString> chooseFolder(const FolderPanelOptions& options) override;
};

} // namespace quorvel
