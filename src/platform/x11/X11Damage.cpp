/*
 * Tells when a window has been drawn into, by speaking the X Damage protocol over raw xcb
 * requests. The constructor agrees the version, create makes a damage object on a drawable, and
 * waitForRepaint then consumes the connection's events until drawing newer than a given request
 * has come and settled. A refused creation shows up only in waitForRepaint, which looks the
 * request up in unchecked_. Events for other damage objects are dropped on the way, so waits
 * cannot be interleaved on one connection.
 */
#include "X11Damage.h"

#include "X11ErrorLog.h"

#include <xcb/xcbext.h>

#include <poll.h>
#include <sys/uio.h>

#include <cstdlib>

namespace quorvel {

namespace {
// Not const: xcb writes the number it gives the extension into the second field on first use.
xcb_extension_t damageExtension = {"DAMAGE", 0};

enum Opcode : std::uint8_t { queryVersion = 0, createDamage = 1, destroyDamage = 2 };
constexpr std::uint8_t kReportRawRectangles = 0;

// Requests as on the wire; xcb fills in the opcodes and the length.
struct QueryVersionRequest {
    std::uint8_t major, minor;
    std::uint16_t length;
    std::uint32_t clientMajor, clientMinor;
};
struct CreateRequest {
    std::uint8_t major, minor;
    std::uint16_t length;
    std::uint32_t damage, drawable;
    std::uint8_t level, pad[3];
};
struct DestroyRequest {
    std::uint8_t major, minor;
    std::uint16_t length;
    std::uint32_t damage;
};
struct NotifyEvent {
    std::uint8_t responseType, level;
    std::uint16_t sequence;
    std::uint32_t drawable, damage;
    // timestamp, area and geometry follow
};

// xcb uses the two entries in front of the vector it is given, so the request starts at parts[2].
// An error of a checked request is held for whoever asks for that sequence number; that of an
// unchecked one arrives among the events, where drawnSince reports it.
template <typename Request>
std::uint64_t send(xcb_connection_t* c, std::uint8_t opcode, Request& request, bool hasReply, bool checked = false)
{
    const xcb_protocol_request_t protocol{2, &damageExtension, opcode, std::uint8_t(hasReply ? 0 : 1)};
    iovec parts[4] = {};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(Request);
    parts[3].iov_base = nullptr;
    // Pads to a multiple of four: 13 bytes would need 3 more, while the 8, 12 and 16 bytes of the
    // requests above need none.
    parts[3].iov_len = -parts[2].iov_len & 3;
    return xcb_send_request64(c, hasReply || checked ? XCB_REQUEST_CHECKED : 0, parts + 2, &protocol);
}
} // namespace

X11Damage::X11Damage(xcb_connection_t* connection, X11ErrorLog& errors) : connection_(connection), errors_(errors)
{
    // The extension data belongs to the connection's cache and must not be freed, unlike the reply
    // below.
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection_, &damageExtension);
    if (!data || !data->present)
        return;
    // The version must be agreed before any other request.
    QueryVersionRequest request{0, 0, 0, 1, 1};
    const std::uint64_t sequence = send(connection_, queryVersion, request, true);
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply64(connection_, sequence, &error);
    available_ = reply != nullptr;
    std::free(reply);
    errors_.take(error);
    firstEvent_ = data->first_event;
}

std::uint32_t X11Damage::create(xcb_drawable_t drawable)
{
    CreateRequest request{0, 0, 0, xcb_generate_id(connection_), drawable, kReportRawRectangles, {}};
    // Checked, with no round trip of its own: the caller's next checked
    // request answers it too.
    unchecked_[request.damage] = send(connection_, createDamage, request, false, true);
    return request.damage;
}

void X11Damage::destroy(std::uint32_t damage)
{
    if (const auto it = unchecked_.find(damage); it != unchecked_.end()) {
        // No one will ask for the creation's outcome any more, so xcb is told to drop it rather
        // than keep it.
        xcb_discard_reply64(connection_, it->second);
        unchecked_.erase(it);
    }
    DestroyRequest request{0, 0, 0, damage};
    send(connection_, destroyDamage, request, false);
    // No reply is awaited here, so without a flush the request could stay in xcb's output buffer.
    xcb_flush(connection_);
}

// Empties the queue even after a match, so that a later call sees only newer events. Sequence
// numbers are compared by their signed 32-bit difference, which survives wrapping: with `after` at
// 0xFFFFFFFE, an event numbered 1 gives 3 and counts as later.
bool X11Damage::drawnSince(std::uint32_t damage, std::uint64_t after, bool readSocket)
{
    bool drawn = false;
    while (xcb_generic_event_t* event =
               readSocket ? xcb_poll_for_event(connection_) : xcb_poll_for_queued_event(connection_)) {
        const auto* notify = reinterpret_cast<const NotifyEvent*>(event);
        // An event carries the number of our last request the server had
        // carried out; drawing up to and during `after` itself does not count.
        if (event->response_type == 0)
            errors_.report(*reinterpret_cast<const xcb_generic_error_t*>(event));
        else if ((event->response_type & 0x7f) == firstEvent_ && notify->damage == damage &&
            std::int32_t(event->full_sequence - std::uint32_t(after)) > 0)
            drawn = true;
        std::free(event);
    }
    return drawn;
}

void X11Damage::waitForRepaint(std::uint32_t damage, std::uint64_t after, std::chrono::milliseconds bound)
{
    if (const auto it = unchecked_.find(damage); it != unchecked_.end()) {
        // Waits for the server's verdict on the creation if it is not known yet.
        xcb_generic_error_t* refused = xcb_request_check(connection_, xcb_void_cookie_t{unsigned(it->second)});
        unchecked_.erase(it);
        if (refused) {
            errors_.take(refused);
            return;
        }
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + bound;
    // Queued events come first: xcb may already have read them off the socket, and poll would not
    // wake for those.
    bool drawn = drawnSince(damage, after, false);
    while (!drawn) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return;
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        if (poll(&fd, 1, int(left.count())) <= 0 && !xcb_connection_has_error(connection_))
            return;
        if (xcb_connection_has_error(connection_))
            return;
        // What woke poll may be drawing from before `after` or an event of another object; the
        // loop then waits out the time left.
        drawn = drawnSince(damage, after, true);
    }
    // The owner is drawing; it is done when a round trip brings no more.
    for (int round = 0; round < 32 && drawn && Clock::now() < deadline; ++round) {
        // The reply matters only for its place in the stream: events sent before it are queued by
        // the time it is read, so the queue alone is searched next.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        drawn = drawnSince(damage, after, false);
    }
}

} // namespace quorvel
