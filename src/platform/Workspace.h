#pragma once

#include "core/Result.h"

#include <QString>

#include <cstdint>

namespace quorvel {

class Workspace {
public:
    virtual ~Workspace() = default;
    // Opens a file or folder in the user's default application; fails when no
    // program is set to open it, so that the caller can say so.
    virtual Status openFile(const QString& path) = 0;
    virtual void openUrl(const QString& url) = 0;
    // Shows a folder itself, or a file selected in its folder, in the file
    // manager; fails when there is none and nothing else opens folders.
    virtual Status revealInFileViewer(const QString& path) = 0;
    // Whether the desktop can start an e-mail with an attachment (xdg-email).
    virtual bool canEmail() const = 0;
    virtual void emailFile(const QString& path) = 0;
    // Lets the user pick the application that opens the file.
    virtual void openWith(const QString& path) = 0;
    // Brings the program to the front before it shows an alert or panel.
    virtual void activateSelf() = 0;

    // The window the desktop had active (0 when it cannot tell), so that an
    // overlay can hand the focus back to it when it ends.
    virtual std::uint64_t frontmostWindow() const { return 0; }
    virtual void activateWindow(std::uint64_t window) { (void)window; }
};

} // namespace quorvel
