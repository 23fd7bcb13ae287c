#pragma once

#include "platform/Workspace.h"

#include <xcb/xcb.h>

#include <memory>

namespace quorvel {

// The desktop's workspace, plus the window manager's notion of the active
// window (_NET_ACTIVE_WINDOW), which only X11 knows.
class X11Workspace : public Workspace {
public:
    X11Workspace(std::unique_ptr<Workspace> desktop, xcb_connection_t* connection, xcb_window_t root);

    Status openFile(const QString& path) override { return desktop_->openFile(path); }
    void openUrl(const QString& url) override { desktop_->openUrl(url); }
    Status revealInFileViewer(const QString& path) override { return desktop_->revealInFileViewer(path); }
    bool canEmail() const override { return desktop_->canEmail(); }
    void emailFile(const QString& path) override { desktop_->emailFile(path); }
    void openWith(const QString& path) override { desktop_->openWith(path); }
    void activateSelf() override { desktop_->activateSelf(); }

    std::uint64_t frontmostWindow() const override;
    void activateWindow(std::uint64_t window) override;

private:
    xcb_atom_t activeWindowAtom() const;

    std::unique_ptr<Workspace> desktop_;
    xcb_connection_t* connection_;
    xcb_window_t root_;
    mutable xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
};

} // namespace quorvel
