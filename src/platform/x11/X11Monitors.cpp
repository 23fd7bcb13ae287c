/*
 * Builds the list of displays from what the X server reports. The list function queries RandR's
 * monitors and turns each one with a real area into an entry with name, identifier and rectangle;
 * when none results, it asks for the root window's size instead. Both paths end in arranged, which
 * talks to no server: it supplies the whole-root entry if needed, sorts, and sees that a non-empty
 * list has a primary.
 */
#include "X11Monitors.h"

#include "X11Reply.h"

#include "platform/QtScreenGeometry.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace quorvel::X11Monitors {

std::uint32_t identifierFor(std::uint32_t firstOutput, const std::string& name)
{
    if (firstOutput != 0)
        return firstOutput;
    return QtScreenGeometry::identifierForName(name);
}

std::vector<X11Monitor> list(xcb_connection_t* c, xcb_window_t root)
{
    std::vector<X11Monitor> monitors;
    // A request to an extension the server lacks would end the connection;
    // a server with an older RandR answers GetMonitors with an error only.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    // Stays null when RandR is absent or its request fails, which leads to the whole-root fallback
    // below.
    X11Reply<xcb_randr_get_monitors_reply_t> r(nullptr, &std::free);
    if (randr && randr->present) {
        xcb_generic_error_t* error = nullptr;
        r.reset(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), &error));
        std::free(error);
    }
    if (r) {
        // The names are asked for all at once, then read in order.
        std::vector<xcb_get_atom_name_cookie_t> names;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem; xcb_randr_monitor_info_next(&it))
            names.push_back(xcb_get_atom_name(c, it.data->name));
        // Advances once per monitor, even for one dropped later for its size, so names stay paired
        // with their monitors.
        std::size_t index = 0;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t* m = it.data;
            X11Monitor mon;
            X11Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, names[index++], nullptr), &std::free);
            if (name)
                mon.name.assign(xcb_get_atom_name_name(name.get()), std::size_t(xcb_get_atom_name_name_length(name.get())));
            const int outputs = xcb_randr_monitor_info_outputs_length(m);
            const std::uint32_t first = outputs > 0 ? xcb_randr_monitor_info_outputs(m)[0] : 0;
            mon.displayID = identifierFor(first, mon.name);
            mon.native = {m->x, m->y, m->width, m->height};
            mon.primary = m->primary != 0;
            if (mon.native.width > 0 && mon.native.height > 0)
                monitors.push_back(mon);
        }
    }
    // The root size is irrelevant here, since arranged uses it only for an empty list.
    if (!monitors.empty())
        return arranged(std::move(monitors), 0, 0);
    // The connection's setup data gives the root's size when it was made:
    // a screen resized since then would be read outside its edges.
    const auto rootGeometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
    if (!rootGeometry)
        return {};
    return arranged({}, rootGeometry->width, rootGeometry->height);
}

std::vector<X11Monitor> arranged(std::vector<X11Monitor> monitors, int rootWidth, int rootHeight)
{
    // With a non-positive size the list stays empty, so callers must expect no displays at all.
    if (monitors.empty() && rootWidth > 0 && rootHeight > 0) {
        X11Monitor whole;
        whole.name = "screen";
        whole.displayID = identifierFor(0, whole.name);
        whole.native = {0, 0, rootWidth, rootHeight};
        whole.primary = true;
        monitors.push_back(whole);
    }
    // Monitors equal in all three keys keep the server's order, because the sort is stable.
    std::stable_sort(monitors.begin(), monitors.end(), [](const X11Monitor& a, const X11Monitor& b) {
        if (a.primary != b.primary)
            return a.primary;
        if (a.native.x != b.native.x)
            return a.native.x < b.native.x;
        return a.native.y < b.native.y;
    });
    // Runs after the sort, so without a primary the leftmost monitor gets the flag, the topmost of
    // those sharing that x.
    if (!monitors.empty() && !std::any_of(monitors.begin(), monitors.end(), [](auto& m) { return m.primary; }))
        monitors.front().primary = true;
    return monitors;
}

} // namespace quorvel::X11Monitors
