/*
 * Drops window manager state notifications before Qt handles them, for windows that carry the flag
 * against taking focus. The tests run from cheap to costly: event type, X event code, atom, and
 * last the walk over Qt's top-level windows. Returning true stops the event; false lets Qt go on
 * with it.
 */
#include "X11WindowStateFilter.h"

#include "X11Reply.h"

#include <QGuiApplication>
#include <QWindow>

#include <cstring>

namespace quorvel {

namespace {
xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    const auto interned =
        reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return interned ? interned->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool takesNoFocus(xcb_window_t id)
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (const QWindow* window : windows) {
        // handle() first: winId() would create a native window that isn't there.
        if (window->handle() && window->winId() == id)
            return window->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
    }
    return false;
}
} // namespace

X11WindowStateFilter::X11WindowStateFilter(xcb_connection_t* connection)
    : X11WindowStateFilter(internAtom(connection, "WM_STATE"), internAtom(connection, "_NET_WM_STATE"))
{
}

X11WindowStateFilter::X11WindowStateFilter(xcb_atom_t wmState, xcb_atom_t netWmState)
    : wmState_(wmState), netWmState_(netWmState)
{
}

bool X11WindowStateFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events that came through SendEvent, so it is masked off before
    // comparing.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    // An atom that could not be interned is stored as XCB_ATOM_NONE, and the first test keeps it
    // from matching anything.
    if (notify->atom == XCB_ATOM_NONE || (notify->atom != wmState_ && notify->atom != netWmState_))
        return false;
    return takesNoFocus(notify->window);
}

} // namespace quorvel
