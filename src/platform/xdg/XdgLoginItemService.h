#pragma once

#include "platform/LoginItemService.h"

#include <QString>

namespace quorvel {

// The login item is $XDG_CONFIG_HOME/autostart/quorvel.desktop, marked as ours.
class XdgLoginItemService : public LoginItemService {
public:
    XdgLoginItemService(QString autostartFile, QString executable);

    LoginItemStatus status() override;
    Status registerItem() override;
    Status unregisterItem() override;

    static QString defaultAutostartFile();
    // An Exec value per the Desktop Entry rules: quoted when needed, then
    // escaped as a string value.
    static QString execValue(const QString& program);

private:
    QString file_;
    QString executable_;
};

} // namespace quorvel
