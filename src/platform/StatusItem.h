#pragma once

#include <QString>

class QMenu;

namespace quorvel {

// The one icon in the desktop's tray, holding the status menu.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    virtual void setIcon(const QString& resource, const QString& accessibleName) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setMenu(QMenu* menu) = 0;
    // Whether the desktop runs a tray that shows the item.
    virtual bool hostAvailable() const { return true; }
};

} // namespace quorvel
