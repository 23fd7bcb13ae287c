/*
 * Catches core and XInput 2 pointer events as they pass through Qt's native event filter and notes
 * the kind, server time and whole-pixel root position of each in a fixed ring. Later, exact()
 * searches the ring for the entry that belongs to an event Qt has delivered. The filter must have
 * seen an event before that lookup can succeed, and an entry stays findable until 32 newer ones
 * have overwritten it.
 */
#include "X11PointerPositions.h"

#include <xcb/xinput.h>

#include <cmath>

namespace quorvel {

namespace {
// Yields 0 without a connection or without the extension, and the filter then skips generic
// events. The reply belongs to xcb's cache, so it is not freed.
std::uint8_t inputOpcodeOf(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* input = connection ? xcb_get_extension_data(connection, &xcb_input_id) : nullptr;
    return input && input->present ? input->major_opcode : 0;
}

// XInput 2 gives positions in 16.16 fixed point; a pointer on the screen is on a whole pixel.
int pixelOf(xcb_input_fp1616_t value)
{
    // 6586368 is 100.5 and gives 100. Floor, unlike a plain cast, also takes -0.5 to -1 instead of
    // 0.
    return int(std::floor(double(value) / 65536.0));
}
} // namespace

X11PointerPositions::X11PointerPositions(xcb_connection_t* connection) : X11PointerPositions(inputOpcodeOf(connection))
{
}

X11PointerPositions::X11PointerPositions(std::uint8_t inputOpcode) : inputOpcode_(inputOpcode) {}

bool X11PointerPositions::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events another client sent with SendEvent; masked off, they count
    // like the server's own.
    switch (generic->response_type & ~0x80) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        const auto* e = static_cast<const xcb_button_press_event_t*>(message);
        remember((generic->response_type & ~0x80) == XCB_BUTTON_PRESS ? Event::press : Event::release, e->time,
                 QPoint(e->root_x, e->root_y));
        break;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* e = static_cast<const xcb_motion_notify_event_t*>(message);
        remember(Event::move, e->time, QPoint(e->root_x, e->root_y));
        break;
    }
    case XCB_GE_GENERIC: {
        const auto* ge = static_cast<const xcb_ge_generic_event_t*>(message);
        if (inputOpcode_ == 0 || ge->extension != inputOpcode_)
            break;
        Event event;
        if (ge->event_type == XCB_INPUT_BUTTON_PRESS)
            event = Event::press;
        else if (ge->event_type == XCB_INPUT_BUTTON_RELEASE)
            event = Event::release;
        else if (ge->event_type == XCB_INPUT_MOTION)
            event = Event::move;
        else
            break; // other events of the extension are shorter: nothing of them is read
        // Press, release and motion share one layout in XInput 2, so this cast fits all three.
        const auto* e = static_cast<const xcb_input_button_press_event_t*>(message);
        remember(event, e->time, QPoint(pixelOf(e->root_x), pixelOf(e->root_y)));
        break;
    }
    default:
        break;
    }
    return false; // Qt still handles every event
}

void X11PointerPositions::remember(Event event, xcb_timestamp_t time, QPoint root)
{
    // Once slot 31 is filled, next_ returns to 0 and the oldest entry is replaced.
    seen_[next_] = Seen{event, time, root, true};
    next_ = (next_ + 1) % kKept;
}

std::optional<QPoint> X11PointerPositions::exact(Event event, quint64 time, QPointF estimate, double tolerance) const
{
    // Qt's times are the server's, which wrap at 32 bits.
    const auto wanted = xcb_timestamp_t(time);
    std::optional<QPoint> best;
    double bestDistance = 0;
    for (const Seen& s : seen_) {
        // Unfilled slots hold time 0 and kind move, so without the known flag they could match a
        // real query.
        if (!s.known || s.event != event || s.time != wanted)
            continue;
        const double dx = std::abs(s.root.x() - estimate.x()), dy = std::abs(s.root.y() - estimate.y());
        if (dx > tolerance || dy > tolerance)
            continue;
        // Several events can share a millisecond; the nearest by dx + dy wins, and on a tie the
        // lower slot stays.
        if (!best || dx + dy < bestDistance) {
            best = s.root;
            bestDistance = dx + dy;
        }
    }
    return best;
}

} // namespace quorvel
