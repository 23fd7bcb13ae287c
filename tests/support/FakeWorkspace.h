#pragma once

#include "platform/Workspace.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel::test {

class FakeWorkspace : public Workspace {
public:
    QStringList opened;
    QStringList urls;
    QStringList revealed;
    int activations = 0;
    bool emailAvailable = false;
    QStringList emailed;
    QStringList openedWith;
    bool canEmail() const override { return emailAvailable; }
    void emailFile(const QString& path) override { emailed << path; }
    void openWith(const QString& path) override { openedWith << path; }
    // Set: no program opens files or folders; each call fails with it and is still recorded.
    std::optional<Error> noProgram;

    Status openFile(const QString& path) override
    {
        opened << path;
        return answer();
    }
    void openUrl(const QString& url) override { urls << url; }
    Status revealInFileViewer(const QString& path) override
    {
        revealed << path;
        return answer();
    }
    void activateSelf() override { ++activations; }

    std::uint64_t activeWindow = 0;
    std::vector<std::uint64_t> windowActivations;
    std::uint64_t frontmostWindow() const override { return activeWindow; }
    void activateWindow(std::uint64_t window) override
    {
        windowActivations.push_back(window);
        activeWindow = window;
    }

private:
    Status answer() const { return noProgram ? Status(*noProgram) : success(); }
};

} // namespace quorvel::test
