#pragma once

#include "support/FakePlatform.h"

#include "capture/FlowGuard.h"
#include "core/ScaledImage.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quorvel::test {

// A flow on the doubles, started through the guard, with what it delivers
// and shows recorded; `activeDuringError` tells whether the flow still held
// the guard while its alert was up.
class CaptureFlowFixture : public ::testing::Test {
protected:
    CaptureFlowFixture()
    {
        p.screens.list.screens = {FakeScreens::make(0, 0, 1440, 900, 2.0, 1),
                                  FakeScreens::make(1440, 100, 800, 600, 1.0, 2)};
        p.screens.list.main = p.screens.list.screens.front();
        p.capture.content.displays = {{1, 1440, 900}, {2, 800, 600}};
        p.workspace.activeWindow = 0x4200007;
    }

    DeliverImages deliver()
    {
        return [this](const std::vector<ScaledImage>& images, std::function<void()> done) {
            delivered.push_back(images);
            done();
        };
    }
    std::function<void(const Error&)> showError()
    {
        return [this](const Error& error) {
            errors.push_back(error);
            activeDuringError = guard.isActive();
        };
    }
    // Overlays close with deleteLater, as their own events may still be running.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    FakePlatform p;
    FlowGuard guard{p.capture, p.mainQueue};
    std::vector<std::vector<ScaledImage>> delivered;
    std::vector<Error> errors;
    std::optional<bool> activeDuringError;
};

} // namespace quorvel::test
