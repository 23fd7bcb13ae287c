#pragma once

#include "history/HistoryWindowController.h"
#include "support/FakePlatform.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel::test {

// Shows the window and waits for all its tiles: the folder is listed in the
// background and the tiles laid out over turns of the event loop.
inline void showHistory(HistoryWindowController& controller, FakePlatform& fake)
{
    QSignalSpy laidOut(&controller, &HistoryWindowController::reloaded);
    controller.showWindow();
    fake.mainQueue.drain();
    ASSERT_TRUE(laidOut.count() > 0 || laidOut.wait(30000));
}

} // namespace quorvel::test
