/*
 * Reads and changes the active window through _NET_ACTIVE_WINDOW on the root. Reading takes the
 * property's value, while activating sends the window manager a message and waits for no answer.
 * Both need activeWindowAtom() first, and without an atom they return 0 or do nothing.
 */
#include "X11Workspace.h"

#include <cstdlib>
#include <cstring>

namespace quorvel {

X11Workspace::X11Workspace(std::unique_ptr<Workspace> desktop, xcb_connection_t* connection, xcb_window_t root)
    : desktop_(std::move(desktop)), connection_(connection), root_(root)
{
}

xcb_atom_t X11Workspace::activeWindowAtom() const
{
    // Only a successful lookup is kept, so after a failed one the next call asks again.
    if (activeAtom_ == XCB_ATOM_NONE) {
        static const char name[] = "_NET_ACTIVE_WINDOW";
        auto* r = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        if (r) {
            activeAtom_ = r->atom;
            std::free(r);
        }
    }
    return activeAtom_;
}

std::uint64_t X11Workspace::frontmostWindow() const
{
    const xcb_atom_t atom = activeWindowAtom();
    if (atom == XCB_ATOM_NONE)
        return 0;
    auto* r = xcb_get_property_reply(connection_,
                                     xcb_get_property(connection_, 0, root_, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!r)
        return 0;
    std::uint64_t window = 0;
    // An unset property has format 0 and leaves the result at 0, the value for no window.
    if (r->format == 32 && xcb_get_property_value_length(r) >= 4) {
        std::uint32_t id = 0;
        std::memcpy(&id, xcb_get_property_value(r), 4);
        window = id;
    }
    std::free(r);
    return window;
}

void X11Workspace::activateWindow(std::uint64_t window)
{
    const xcb_atom_t atom = activeWindowAtom();
    if (window == 0 || atom == XCB_ATOM_NONE)
        return;
    // Asked for as a pager (source 2): window managers honour that without
    // their focus-stealing checks, which a request without a user time fails.
    xcb_client_message_event_t event;
    // Zeroing also fills the data fields not set below, which are sent along with the event.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atom;
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The window manager selects substructure redirection on the root, so this mask is what
    // delivers the message to it.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // No reply is awaited that would push the request out, so it could otherwise sit in xcb's
    // buffer.
    xcb_flush(connection_);
}

} // namespace quorvel
