#pragma once

#include "platform/StatusItem.h"

#include <QSystemTrayIcon>

#include <functional>

namespace quorvel {

// Without a tray host the icon stays hidden; the hot keys still work.
class TrayStatusItem : public StatusItem {
public:
    // `hostShown` where the session's tray is asked another way than Qt's.
    explicit TrayStatusItem(std::function<bool()> hostShown = {}) : hostShown_(std::move(hostShown)) {}
    void setIcon(const QString& resource, const QString& accessibleName) override;
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    bool hostAvailable() const override
    {
        return hostShown_ ? hostShown_() : QSystemTrayIcon::isSystemTrayAvailable();
    }

private:
    std::function<bool()> hostShown_;
    QSystemTrayIcon tray_;
};

} // namespace quorvel
