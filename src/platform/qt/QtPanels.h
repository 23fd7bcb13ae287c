#pragma once

#include "platform/Panels.h"

namespace quorvel {

// The desktop's own folder and file dialogs where Qt's platform theme offers
// them (the file-chooser portal, GTK's, KDE's); Qt's own dialog elsewhere.
class QtPanels : public Panels {
public:
    std::optional<QString> chooseFolder(const FolderPanelOptions& options) override;
    std::optional<QString> chooseSaveFile(const SavePanelOptions& options) override;
};

} // namespace quorvel
