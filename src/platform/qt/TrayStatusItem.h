#pragma once

#include "platform/StatusItem.h"

#include <QSystemTrayIcon>

namespace quorvel {

// Without a tray host the icon stays hidden; the hot keys still work.
class TrayStatusItem : public StatusItem {
public:
    void setIcon(const QString& resource, const QString& accessibleName) override;
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    bool hostAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

private:
    QSystemTrayIcon tray_;
};

} // namespace quorvel
