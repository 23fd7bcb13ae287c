#pragma once

#include "DisplaySnapshots.h"
#include "FlowGuard.h"
#include "capture/overlay/CoverPool.h"
#include "capture/overlay/OverlayPanel.h"

#include "core/LifeToken.h"
#include "core/Result.h"
#include "platform/Platform.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"

#include <functional>
#include <optional>
#include <utility>

namespace quorvel {

// The flow of a capture that lets the user choose on covers over the
// screens: every display frozen, the controller's covers over them, the
// choice, the covers closed, then either the flow's end (nothing chosen) or
// the capture's own part with the choice, which holds the flow from there.
// However the flow ends, the covers and their grab go with it.
//
// `Controller` is a QObject with `Choice`, `Completion` (a callback of an
// optional Choice, called at most once), setInputGrab(), setCoverPool(),
// begin() and cancel(). One flow's overlays reuse its covers (see CoverPool).
template <class Controller>
class OverlayFlow {
public:
    using Choice = typename Controller::Choice;
    using Completion = typename Controller::Completion;
    using ShowError = std::function<void(const Error&)>;
    // The controller over the frozen displays, reporting through `done`.
    using Make = std::function<Controller*(const DisplaySnapshots::Taken& taken, Completion done)>;
    // What the capture does with a choice; the covers are closed by then.
    using Chosen = std::function<void(FlowTicketPtr ticket, Choice choice, const SnapshotMap& snapshots)>;

    OverlayFlow(Platform& platform, ContentScope scope, ShowError showError, Make make, Chosen chosen)
        : platform_(platform),
          scope_(scope),
          showError_(std::move(showError)),
          make_(std::move(make)),
          chosen_(std::move(chosen)),
          pool_(platform.mainQueue)
    {
    }
    ~OverlayFlow()
    {
        life_.end();
        delete controller_;
    }
    OverlayFlow(const OverlayFlow&) = delete;
    OverlayFlow& operator=(const OverlayFlow&) = delete;

    // Ends (the ticket goes) when nothing is chosen or the displays cannot be
    // had (before `showError`'s alert); otherwise the ticket goes on to `chosen`.
    void start(FlowTicketPtr ticket)
    {
        DisplaySnapshots::takeForFlow(platform_.capture, platform_.screens.current(), scope_, std::move(ticket),
                                      showError_,
                                      life_.guard([this](FlowTicketPtr flow, DisplaySnapshots::Taken taken) {
                                          present(std::move(flow), std::move(taken));
                                      }));
    }

    // The controller while its covers are up.
    Controller* controller() const { return controller_; }
    void setInputGrab(InputGrab grab) { grab_ = std::move(grab); }

private:
    void present(FlowTicketPtr ticket, DisplaySnapshots::Taken taken)
    {
        FlowTicket* flow = ticket.get();
        Completion done = life_.guard(
            [this, ticket, snapshots = taken.images](std::optional<Choice> choice) mutable {
                close();
                if (!choice) {
                    ticket.reset();
                    return;
                }
                chosen_(std::move(ticket), std::move(*choice), snapshots);
            });
        Controller* controller = make_(taken, std::move(done));
        if (grab_)
            controller->setInputGrab(grab_);
        controller->setCoverPool(&pool_);
        controller_ = controller;
        flow->onEnd(life_.guard([this, controller] {
            if (controller_ == controller)
                controller->cancel();
        }));
        controller->begin();
    }

    void close()
    {
        if (controller_)
            controller_->deleteLater(); // its panel is still delivering the event that ended it
        controller_ = nullptr;
    }

    Platform& platform_;
    ContentScope scope_;
    ShowError showError_;
    Make make_;
    Chosen chosen_;
    InputGrab grab_;
    Controller* controller_ = nullptr;
    CoverPool pool_;
    LifeToken life_;
};

} // namespace quorvel
