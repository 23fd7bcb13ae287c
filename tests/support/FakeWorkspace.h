/*
 * Records what would be handed to other programs, in lists a test can read, and starts nothing.
 * The calls that take an outcome go through `hand`, which records first and then answers at once
 * or, with `programsEndLater`, parks the answer until `finishPrograms()`. Window activation has no
 * outcome and is only recorded.
 */
#pragma once

#include "platform/Workspace.h"

#include <QStringList>

#include <functional>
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
    // Set: no program takes what is handed over; each call fails with it and is still recorded.
    std::optional<Error> noProgram;
    // Set: outcomes wait in `pending` until `finishPrograms()`, as a program's exit comes later.
    bool programsEndLater = false;
    std::vector<std::function<void()>> pending;

    bool canEmail() const override { return emailAvailable; }
    void openFile(const QString& path, Outcome outcome) override { hand(opened, path, std::move(outcome)); }
    void openUrl(const QString& url, Outcome outcome) override { hand(urls, url, std::move(outcome)); }
    void revealInFileViewer(const QString& path, Outcome outcome) override
    {
        hand(revealed, path, std::move(outcome));
    }
    // Each call's paths, joined by a line break.
    void revealItemsInFileViewer(const QStringList& paths, Outcome outcome) override
    {
        hand(revealed, paths.join(QLatin1Char('\n')), std::move(outcome));
    }
    void emailFile(const QString& path, Outcome outcome) override { hand(emailed, path, std::move(outcome)); }
    void openWith(const QString& path, Outcome outcome) override { hand(openedWith, path, std::move(outcome)); }
    void activateSelf() override { ++activations; }

    void finishPrograms()
    {
        // The list is taken over before an outcome runs, because an outcome may hand over
        // something else and append to `pending` during the loop. Such a new entry waits for the
        // next call.
        auto ends = std::move(pending);
        pending.clear();
        for (auto& end : ends)
            end();
    }

    std::uint64_t activeWindow = 0;
    std::vector<std::uint64_t> windowActivations;
    std::uint64_t frontmostWindow() const override { return activeWindow; }
    void activateWindow(std::uint64_t window) override
    {
        windowActivations.push_back(window);
        // The activated window becomes the frontmost one, so a later `frontmostWindow()` agrees
        // with it.
        activeWindow = window;
    }

private:
    void hand(QStringList& record, const QString& what, Outcome outcome)
    {
        record << what;
        // The answer is fixed at the time of the call, so changing `noProgram` before
        // `finishPrograms()` does not alter outcomes already waiting.
        const Status answer = noProgram ? Status(*noProgram) : success();
        if (programsEndLater)
            pending.push_back([outcome = std::move(outcome), answer] { outcome(answer); });
        else
            outcome(answer);
    }
};

} // namespace quorvel::test
