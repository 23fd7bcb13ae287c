#pragma once

#include "platform/Workspace.h"

class QWidget;

namespace quorvel {

// xdg-open through Qt, the file manager's D-Bus interface for revealing,
// xdg-email and the desktop portal for sharing.
class DesktopWorkspace : public Workspace {
public:
    void openFile(const QString& path) override;
    void openUrl(const QString& url) override;
    void revealInFileViewer(const QString& path) override;
    bool canEmail() const override;
    void emailFile(const QString& path) override;
    // The desktop portal's application chooser when a portal runs, else the file manager.
    void openWith(const QString& path) override;
    void activateSelf() override {} // alerts and panels raise themselves
};

} // namespace quorvel
