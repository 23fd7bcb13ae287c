#include "X11RedirectedFrames.h"

#include "X11Damage.h"

#include <xcb/composite.h>

#include <cstdlib>
#include <vector>

namespace quorvel {

X11RedirectedFrames::X11RedirectedFrames(xcb_connection_t* connection, X11Damage& damage)
    : connection_(connection), damage_(damage)
{
}

X11RedirectedFrames::~X11RedirectedFrames()
{
    releaseAll();
}

void X11RedirectedFrames::keep(xcb_window_t frame, std::chrono::milliseconds repaintBound)
{
    if (known_.count(frame))
        return;
    // Drawing is watched from before the redirect, so none is missed; what
    // the server copies or clears while redirecting does not count.
    const std::uint32_t damage = damage_.available() ? damage_.create(frame) : 0;
    const xcb_void_cookie_t cookie =
        xcb_composite_redirect_window_checked(connection_, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    // A refusal means the frame is redirected already, and has its storage.
    const bool redirected = error == nullptr;
    std::free(error);
    if (redirected) {
        const std::uint64_t after = askForRepaint(frame);
        if (damage != 0)
            damage_.waitForRepaint(damage, after, repaintBound);
    }
    if (damage != 0)
        damage_.destroy(damage);
    if (redirected)
        ours_.insert(frame);
    known_.insert(frame);
}

std::uint64_t X11RedirectedFrames::askForRepaint(xcb_window_t frame)
{
    // The new storage starts as a copy of the screen, and parts under a
    // translucent window (which does not clip what lies below it) get no
    // exposure: every window of the frame is cleared and exposed, so that
    // its owner draws it anew. One level of the tree per round trip.
    std::uint64_t last = xcb_clear_area(connection_, 1, frame, 0, 0, 0, 0).sequence;
    std::vector<xcb_window_t> level{frame};
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (xcb_window_t w : level)
            cookies.push_back(xcb_query_tree(connection_, w));
        std::vector<xcb_window_t> next;
        for (xcb_query_tree_cookie_t cookie : cookies) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, cookie, nullptr);
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree);
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        for (xcb_window_t w : next)
            attributes.push_back(xcb_get_window_attributes(connection_, w));
        for (std::size_t i = 0; i < next.size(); ++i) {
            xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(connection_, attributes[i], nullptr);
            if (a && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && a->map_state == XCB_MAP_STATE_VIEWABLE)
                last = xcb_clear_area(connection_, 1, next[i], 0, 0, 0, 0).sequence;
            std::free(a);
        }
        level = std::move(next);
    }
    xcb_flush(connection_);
    return last;
}

void X11RedirectedFrames::releaseAll()
{
    for (xcb_window_t frame : ours_)
        xcb_composite_unredirect_window(connection_, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    if (!ours_.empty())
        xcb_flush(connection_);
    ours_.clear();
    known_.clear();
}

} // namespace quorvel
