/*
 * Wraps another Workspace and adds the two window calls that need an X connection. Files,
 * addresses, mail and self-activation pass straight to the wrapped object, whose result comes back
 * unchanged.
 */
#pragma once

#include "platform/Workspace.h"

#include <xcb/xcb.h>

#include <memory>
#include <utility>

namespace quorvel {

// The desktop's workspace, plus the window manager's notion of the active
// window (_NET_ACTIVE_WINDOW), which only X11 knows.
class X11Workspace : public Workspace {
public:
    X11Workspace(std::unique_ptr<Workspace> desktop, xcb_connection_t* connection, xcb_window_t root);

    // The outcome is moved on, so reporting is left entirely to the wrapped workspace; the other
    // forwarding methods do the same.
    void openFile(const QString& path, Outcome outcome) override { desktop_->openFile(path, std::move(outcome)); }
    void openUrl(const QString& url, Outcome outcome) override { desktop_->openUrl(url, std::move(outcome)); }
    void revealInFileViewer(const QString& path, Outcome outcome) override
    {
        desktop_->revealInFileViewer(path, std::move(outcome));
    }
    void revealItemsInFileViewer(const QStringList& paths, Outcome outcome) override
    {
        desktop_->revealItemsInFileViewer(paths, std::move(outcome));
    }
    bool canEmail() const override { return desktop_->canEmail(); }
    void emailFile(const QString& path, Outcome outcome) override { desktop_->emailFile(path, std::move(outcome)); }
    void openWith(const QString& path, Outcome outcome) override { desktop_->openWith(path, std::move(outcome)); }
    void activateSelf() override { desktop_->activateSelf(); }

    std::uint64_t frontmostWindow() const override;
    void activateWindow(std::uint64_t window) override;

private:
    xcb_atom_t activeWindowAtom() const;

    std::unique_ptr<Workspace> desktop_;
    // Held but not owned: nothing here closes the connection, so it must outlive this object.
    xcb_connection_t* connection_;
    xcb_window_t root_;
    // Mutable because the const activeWindowAtom() fills it on first use; XCB_ATOM_NONE means not
    // looked up yet, or not obtained.
    mutable xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
};

} // namespace quorvel
