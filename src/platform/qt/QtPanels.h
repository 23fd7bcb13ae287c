#pragma once

#include "platform/Panels.h"

namespace quorvel {

// Qt's own folder and file dialogs, the same on every desktop and scriptable in tests.
class QtPanels : public Panels {
public:
    std::optional<QString> chooseFolder(const FolderPanelOptions& options) override;
    std::optional<QString> chooseSaveFile(const SavePanelOptions& options) override;
};

} // namespace quorvel
