#include "TrayStatusItem.h"

#include <QIcon>
#include <QMenu>

namespace quorvel {

void TrayStatusItem::setIcon(const QString& resource, const QString&)
{
    tray_.setIcon(QIcon(resource));
    tray_.show();
}

void TrayStatusItem::setToolTip(const QString& text)
{
    tray_.setToolTip(text);
}

void TrayStatusItem::setMenu(QMenu* menu)
{
    tray_.setContextMenu(menu);
    // A left click opens the same menu, as a status item's does.
    QObject::connect(&tray_, &QSystemTrayIcon::activated, menu, [this, menu](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger)
            menu->popup(tray_.geometry().isValid() ? tray_.geometry().bottomLeft() : QCursor::pos());
    });
}

} // namespace quorvel
