#pragma once

#include "platform/Alerts.h"

namespace quorvel {

class QtAlerts : public Alerts {
public:
    int runModal(const Alert& alert) override;
};

} // namespace quorvel
