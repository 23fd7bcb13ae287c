#pragma once

#include "platform/PointerPositions.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <array>
#include <cstddef>

namespace quorvel {

// Remembers the root positions of the last pointer events the X server sent
// to Qt, core or XInput 2, as Qt reads them and before it turns them into
// points. Qt reads a batch of events before it delivers any, so a few are
// kept, and each delivered event is matched to its own by kind and time.
class X11PointerPositions : public QAbstractNativeEventFilter, public PointerPositions {
public:
    explicit X11PointerPositions(xcb_connection_t* connection);
    // `inputOpcode`: the XInput extension's major opcode, 0 without it.
    explicit X11PointerPositions(std::uint8_t inputOpcode);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    std::optional<QPoint> exact(Event event, quint64 time, QPointF estimate, double tolerance) const override;

    // Enough for the events of one read; Qt keeps only the last motion of a run.
    static constexpr std::size_t kKept = 32;

private:
    struct Seen {
        Event event = Event::move;
        xcb_timestamp_t time = 0;
        QPoint root;
        bool known = false;
    };
    void remember(Event event, xcb_timestamp_t time, QPoint root);

    std::uint8_t inputOpcode_ = 0;
    std::array<Seen, kKept> seen_{};
    std::size_t next_ = 0;
};

} // namespace quorvel
