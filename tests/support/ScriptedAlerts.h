#pragma once

#include "platform/Alerts.h"

#include <deque>
#include <functional>
#include <vector>

namespace quorvel::test {

// Answers alerts from a script (first button when the script is empty) and keeps them.
class ScriptedAlerts : public Alerts {
public:
    std::vector<Alert> shown;
    std::deque<int> answers;
    std::function<void()> whileShown; // runs inside the modal alert

    int runModal(const Alert& alert) override
    {
        shown.push_back(alert);
        if (whileShown)
            whileShown();
        if (answers.empty())
            return ModalResponse::alertFirstButtonReturn;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace quorvel::test
