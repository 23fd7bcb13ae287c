#pragma once

#include "core/Result.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace quorvel {

class Workspace {
public:
    // How a handover to another program ended: success once the program took
    // it, or why it could not (no such program, or it failed). Runs once, on
    // the main thread, possibly before the call that started it returns; the
    // program itself never holds the main thread up.
    using Outcome = std::function<void(const Status&)>;

    virtual ~Workspace() = default;
    // Opens a file or folder in the user's default application.
    virtual void openFile(const QString& path, Outcome outcome) = 0;
    virtual void openUrl(const QString& url, Outcome outcome) = 0;
    // Shows a folder itself, or a file selected in its folder, in the file
    // manager; without one, opens the folder with the default program.
    virtual void revealInFileViewer(const QString& path, Outcome outcome) = 0;
    // Shows files selected together in their folder in the file manager;
    // without one, opens the first one's folder with the default program.
    virtual void revealItemsInFileViewer(const QStringList& paths, Outcome outcome) = 0;
    // Whether the desktop can start an e-mail with an attachment (xdg-email).
    virtual bool canEmail() const = 0;
    virtual void emailFile(const QString& path, Outcome outcome) = 0;
    // Lets the user pick the application that opens the file.
    virtual void openWith(const QString& path, Outcome outcome) = 0;
    // Brings the program to the front before it shows an alert or panel.
    virtual void activateSelf() = 0;

    // The window the desktop had active (0 when it cannot tell), so that an
    // overlay can hand the focus back to it when it ends.
    virtual std::uint64_t frontmostWindow() const { return 0; }
    virtual void activateWindow(std::uint64_t window) { (void)window; }
};

} // namespace quorvel
