#pragma once

#include "platform/Alerts.h"
#include "platform/Workspace.h"

namespace quorvel {

// An informational alert with one "OK" button, the program brought to the
// front first so that the alert is not hidden behind other windows.
inline void showAlert(Workspace& workspace, Alerts& alerts, const QString& title, const QString& text)
{
    workspace.activateSelf();
    alerts.runModal(Alert{title, text, {QStringLiteral("OK")}});
}

} // namespace quorvel
