#pragma once

#include "platform/Workspace.h"

class QWidget;

namespace quorvel {

// xdg-open through Qt, and the file manager's D-Bus interface for revealing.
class DesktopWorkspace : public Workspace {
public:
    void openFile(const QString& path) override;
    void openUrl(const QString& url) override;
    void revealInFileViewer(const QString& path) override;
    void activateSelf() override {} // alerts and panels raise themselves
};

} // namespace quorvel
