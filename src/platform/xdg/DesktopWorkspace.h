#pragma once

#include "platform/Workspace.h"

class QWidget;

namespace quorvel {

// xdg-open for files and folders, and the file manager's D-Bus interface for revealing.
class DesktopWorkspace : public Workspace {
public:
    Status openFile(const QString& path) override;
    void openUrl(const QString& url) override;
    Status revealInFileViewer(const QString& path) override;
    void activateSelf() override {} // alerts and panels raise themselves
};

} // namespace quorvel
