/*
 * Keeps the last icon, name, tooltip and menu handed over, so a test can read them back, and
 * answers from `trayShown` whether there is a tray.
 */
#pragma once

#include "platform/StatusItem.h"

namespace quorvel::test {

class FakeStatusItem : public StatusItem {
public:
    QString icon;
    QString accessibleName;
    QString toolTip;
    QMenu* menu = nullptr;
    bool trayShown = true;
    void setIcon(const QString& resource, const QString& name) override
    {
        icon = resource;
        accessibleName = name;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(QMenu* m) override { menu = m; }
    bool hostAvailable() const override { return trayShown; }
};

} // namespace quorvel::test
