#pragma once

#include "platform/Workspace.h"

#include <QObject>
#include <QStringList>

class QDBusMessage;

namespace quorvel {

// xdg-open for files and folders, the file manager's D-Bus interface for revealing,
// xdg-email and the desktop portal for sharing. Each program runs beside the main
// thread; its end, found out from its exit, is the outcome.
class DesktopWorkspace : public Workspace {
public:
    void openFile(const QString& path, Outcome outcome) override;
    void openUrl(const QString& url, Outcome outcome) override;
    void revealInFileViewer(const QString& path, Outcome outcome) override;
    void revealItemsInFileViewer(const QStringList& paths, Outcome outcome) override;
    bool canEmail() const override;
    void emailFile(const QString& path, Outcome outcome) override;
    // The desktop portal's application chooser when a portal runs, else the file manager.
    void openWith(const QString& path, Outcome outcome) override;
    void activateSelf() override {} // alerts and panels raise themselves

private:
    // What to tell the user when one of the desktop's tools fails.
    struct Tool {
        const char* name;
        const char* missing;   // not installed
        const char* noProgram; // installed, but it found no program to hand over to
        const char* failed;    // it ended otherwise unsuccessfully; %1 is its exit status
    };
    static const Tool opener_;
    static const Tool mailer_;

    void run(const Tool& tool, const QStringList& arguments, Outcome outcome);
    // The file manager's `method` on the paths; without an answer, `fallback` opened.
    void showInFileManager(const QString& method, const QStringList& paths, const QString& fallback,
                           Outcome outcome);
    // `answered` learns whether the call had a reply rather than an error.
    void call(const QDBusMessage& message, std::function<void(bool answered)> answered);

    // The programs and calls still under way. Those left at quit are ended
    // with it, but what they started lives on.
    QObject running_;
    // Hears their ends; declared last, so it goes first and a program ended
    // at quit reports nothing.
    QObject reports_;
};

} // namespace quorvel
