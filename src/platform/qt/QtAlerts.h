#pragma once

#include "platform/Alerts.h"

#include <QString>

#include <utility>
#include <vector>

class QMessageBox;

namespace quorvel {

// Message boxes, one of a kind at a time: each runs a nested modal loop, so
// repeats that stacked up (a command given again and again while its alert is
// up) would nest loops until the stack ran out.
class QtAlerts : public Alerts {
public:
    // The informative text's width: its longest line, within these bounds, so
    // that a text of a line or two is not wrapped into a narrow column.
    static constexpr int kMinTextWidth = 320, kMaxTextWidth = 520;

    int runModal(const Alert& alert) override;

private:
    using Kind = std::pair<QString, QString>; // message and informative text
    std::vector<std::pair<Kind, QMessageBox*>> shown_;
};

} // namespace quorvel
