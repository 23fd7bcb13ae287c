#pragma once

#include "core/LifeToken.h"
#include "platform/HotKeyService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quorvel {

class MainQueue;

// System-wide shortcuts on Wayland, through the desktop's GlobalShortcuts
// portal where it has one: the registrations of one turn are bound together
// in one session, with their keys as the preferred triggers (the desktop may
// ask the user, or let them choose others). Without that portal every
// registration is refused, and the desktop's own shortcut settings run
// `quorvel area`, `quorvel full` and so on instead.
class WaylandHotKeyService : public QObject, public HotKeyService {
    Q_OBJECT
public:
    WaylandHotKeyService(MainQueue& queue, QDBusConnection bus);
    ~WaylandHotKeyService() override;

    void registerHotKey(QKeyCombination keys, std::uint32_t number, std::function<void(bool accepted)> done) override;
    void setPressHandler(std::function<void(std::uint32_t number)> handler) override;

    // The portal's name for a shortcut's keys, e.g. "CTRL+SHIFT+3"; empty
    // for keys it has no name for here, which are bound without a preference.
    static QString triggerOf(QKeyCombination keys);

private Q_SLOTS:
    void activated(const QDBusMessage& signal);

private:
    struct Pending {
        QKeyCombination keys;
        std::uint32_t number;
        std::function<void(bool)> done;
    };
    void bindPending();
    void answerAll(std::vector<Pending> batch, const std::vector<QString>& bound);

    MainQueue& queue_;
    QDBusConnection bus_;
    QString session_;
    std::vector<Pending> pending_;
    bool scheduled_ = false;
    std::map<QString, std::uint32_t> numbers_; // shortcut id → registration number
    std::function<void(std::uint32_t)> handler_;
    LifeToken life_; // what queued callbacks watch
};

} // namespace quorvel
