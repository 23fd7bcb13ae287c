/*
 * Registers global shortcuts with the desktop portal and passes their activations on as numbers.
 * registerHotKey() gathers requests in pending_, and one queued bindPending() takes them as a
 * batch, creating a session first if none is held. The portal's list of bound ids goes to
 * answerAll(), which tells each caller yes or no and records the accepted ids in numbers_.
 * activated() later uses session_ and numbers_ to turn a signal into a call of the press handler.
 */
#include "WaylandHotKeyService.h"

#include "PortalRequest.h"

#include "platform/KeySymbols.h"
#include "platform/MainQueue.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <algorithm>

namespace quorvel {

namespace {
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
constexpr int kTimeoutMs = 60000; // the desktop may ask the user first

// One entry of the portal's a(sa{sv}) lists of shortcuts.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

// Qt D-Bus marshals the type through this pair of operators; both must keep the order id, then
// properties, to match the wire form (sa{sv}).
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& s)
{
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& s)
{
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}

// Turns a registration number into the id the portal sees, so 3 becomes "quorvel-3". Binding and
// answering both use it, which is what lets answerAll() match the portal's list to the batch.
QString idOf(std::uint32_t number)
{
    return QStringLiteral("quorvel-%1").arg(number);
}
} // namespace

} // namespace quorvel

// The macro specialises a Qt template and has to stand at global scope, so the namespace is closed
// around it.
Q_DECLARE_METATYPE(quorvel::PortalShortcut)

namespace quorvel {

WaylandHotKeyService::WaylandHotKeyService(MainQueue& queue, QDBusConnection bus) : queue_(queue), bus_(std::move(bus))
{
    // Both types must be registered before bindPending() puts the list into a message, or Qt could
    // not marshal it.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    bus_.connect(PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("Activated"), this,
                 SLOT(activated(QDBusMessage)));
}

WaylandHotKeyService::~WaylandHotKeyService()
{
    bus_.disconnect(PortalRequest::kService, PortalRequest::kPath, kInterface, QStringLiteral("Activated"), this,
                    SLOT(activated(QDBusMessage)));
}

QString WaylandHotKeyService::triggerOf(QKeyCombination keys)
{
    return KeySymbols::spelled(keys, {"CTRL", "ALT", "SHIFT", "LOGO"}, QStringLiteral("+"));
}

void WaylandHotKeyService::registerHotKey(QKeyCombination keys, std::uint32_t number,
                                          std::function<void(bool accepted)> done)
{
    // Only the first request of a batch queues bindPending(); the others just join pending_. The
    // answer comes through the queue later, not from inside this call.
    pending_.push_back({keys, number, std::move(done)});
    if (scheduled_)
        return;
    scheduled_ = true;
    const LifeToken::Watch alive = life_.watch();
    queue_.async([this, alive] {
        if (alive)
            bindPending();
    });
}

void WaylandHotKeyService::setPressHandler(std::function<void(std::uint32_t number)> handler)
{
    handler_ = std::move(handler);
}

void WaylandHotKeyService::bindPending()
{
    scheduled_ = false;
    // The batch is shared because the callbacks that hold it are copied into std::function
    // objects: each copy then refers to the same requests, and new ones can gather in pending_
    // meanwhile.
    auto batch = std::make_shared<std::vector<Pending>>(std::move(pending_));
    pending_.clear();
    const LifeToken::Watch alive = life_.watch();
    auto bind = [this, alive, batch] {
        PortalShortcuts shortcuts;
        for (const Pending& p : *batch) {
            QVariantMap properties{{QStringLiteral("description"), QStringLiteral("Quorvel capture")}};
            // Keys without a portal name are still sent, only without preferred_trigger.
            if (const QString trigger = triggerOf(p.keys); !trigger.isEmpty())
                properties.insert(QStringLiteral("preferred_trigger"), trigger);
            shortcuts.push_back({idOf(p.number), properties});
        }
        PortalRequest::call(bus_, kInterface, QStringLiteral("BindShortcuts"),
                            {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString(),
                             QVariantMap()},
                            kTimeoutMs, [this, alive, batch](unsigned response, const QVariantMap& results) {
                                if (!alive)
                                    return;
                                // Stays empty unless response is 0, so a cancelled or failed call
                                // refuses the whole batch.
                                std::vector<QString> bound;
                                if (response == 0) {
                                    PortalShortcuts got;
                                    results.value(QStringLiteral("shortcuts")).value<QDBusArgument>() >> got;
                                    for (const PortalShortcut& s : got)
                                        bound.push_back(s.id);
                                }
                                answerAll(std::move(*batch), bound);
                            });
    };
    if (!session_.isEmpty()) {
        bind();
        return;
    }
    // No portal, or no shortcuts in it, shows as a failed session.
    PortalRequest::call(bus_, kInterface, QStringLiteral("CreateSession"),
                        {QVariantMap{{QStringLiteral("session_handle_token"), QStringLiteral("quorvel_keys")}}},
                        kTimeoutMs, [this, alive, batch, bind](unsigned response, const QVariantMap& results) {
                            if (!alive)
                                return;
                            session_ = results.value(QStringLiteral("session_handle")).toString();
                            if (response != 0 || session_.isEmpty()) {
                                // A failed reply may still have carried a handle; clearing it
                                // makes the next batch ask for a session again. The empty list
                                // below refuses everyone in this one.
                                session_.clear();
                                answerAll(std::move(*batch), {});
                                return;
                            }
                            bind();
                        });
}

// Compares what was asked with what was bound. If 1 and 2 were asked and only "quorvel-2" came
// back, 1 is answered false, and 2 is answered true and entered in numbers_.
void WaylandHotKeyService::answerAll(std::vector<Pending> batch, const std::vector<QString>& bound)
{
    for (Pending& p : batch) {
        const QString id = idOf(p.number);
        const bool accepted = std::find(bound.begin(), bound.end(), id) != bound.end();
        if (accepted)
            numbers_[id] = p.number;
        // The job captures no member, so it needs no life check and the caller gets its answer
        // even if this object is gone by then.
        queue_.async([done = std::move(p.done), accepted] { done(accepted); });
    }
}

void WaylandHotKeyService::activated(const QDBusMessage& signal)
{
    const QList<QVariant> args = signal.arguments();
    // The signal carries the session's path first and the shortcut's id second. The size is tested
    // before either is read, and signals of other sessions are dropped.
    if (args.size() < 2 || args[0].value<QDBusObjectPath>().path() != session_)
        return;
    // An id that was not accepted has no entry and is ignored, as is a press that comes before a
    // handler is set.
    const auto it = numbers_.find(args[1].toString());
    if (it != numbers_.end() && handler_)
        handler_(it->second);
}

} // namespace quorvel
