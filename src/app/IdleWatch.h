#pragma once

#include <QObject>

#include <functional>

class QEvent;

namespace quorvel {

// Calls `then` once, the first time `isIdle` holds when something that can
// end the program's work has happened: a window of it went off the screen,
// or check() was called (a flow ended). The test waits for the event loop to
// settle first, so a flow's clean-ups have all run.
class IdleWatch : public QObject {
public:
    IdleWatch(std::function<bool()> isIdle, std::function<void()> then, QObject* parent = nullptr);
    ~IdleWatch() override;

    void check();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> isIdle_;
    std::function<void()> then_;
    bool checkPosted_ = false;
    bool done_ = false;
};

} // namespace quorvel
