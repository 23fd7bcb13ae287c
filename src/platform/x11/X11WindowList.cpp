/*
 * Builds the list of viewable client windows by sending xcb requests in batches. list() interns
 * the atoms, reads the client list from the root, asks for the clients' properties and attributes,
 * lets framesOf() climb to their frames, asks for the frames' geometry and attributes, and only
 * then collects what it asked about the clients. The vectors of one pass share an index: entry i
 * of clients, pending, frames, geometries and frameAttributes concerns the same window. frameOf()
 * uses the same climb for a single window.
 */
#include "X11WindowList.h"

#include "X11Reply.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace quorvel {

namespace {

std::string text(const xcb_get_property_reply_t* r)
{
    if (!r || xcb_get_property_value_length(r) <= 0)
        return {};
    // The length is passed because a property value has no terminator of its own. Nulls inside the
    // value survive, and applicationClass() needs them to split its two names.
    return std::string(static_cast<const char*>(xcb_get_property_value(r)),
                       std::size_t(xcb_get_property_value_length(r)));
}

// WM_CLASS holds "instance\0Class\0"; the class names the application.
std::string applicationClass(const xcb_get_property_reply_t* r)
{
    const std::string both = text(r);
    const auto nul = both.find('\0');
    // For "term\0Term\0" the first null is at 4, so the name starts at 5 as "Term\0" and loses its
    // last null below. A value without a null is taken whole.
    std::string name = nul == std::string::npos ? both : both.substr(nul + 1);
    if (!name.empty() && name.back() == '\0')
        name.pop_back();
    return name;
}

constexpr int kDesktopLayer = -2147483623;
constexpr int kDockLayer = 20;
} // namespace

X11WindowList::X11WindowList(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root) {}

void X11WindowList::internAtoms()
{
    if (interned_)
        return;
    // The order must match enum Atom, whose values index atoms_; a new name goes into both at the
    // same place, before count.
    static constexpr const char* names[count] = {"_NET_CLIENT_LIST_STACKING", "_NET_WM_NAME",
                                                 "UTF8_STRING",               "_NET_WM_PID",
                                                 "_NET_WM_WINDOW_TYPE",       "_NET_WM_WINDOW_TYPE_DOCK",
                                                 "_NET_WM_WINDOW_TYPE_DESKTOP"};
    xcb_intern_atom_cookie_t cookies[count];
    // The 0 asks the server to create an atom it does not know yet, so a name no program has used
    // so far still gets a valid value.
    for (int i = 0; i < count; ++i)
        cookies[i] = xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(names[i])), names[i]);
    for (int i = 0; i < count; ++i) {
        auto r = reply(xcb_intern_atom_reply(connection_, cookies[i], nullptr));
        atoms_[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    interned_ = true;
}

std::vector<xcb_window_t> X11WindowList::framesOf(const std::vector<xcb_window_t>& windows)
{
    // Each entry starts as the window itself and moves up one parent per round, so a window
    // directly under the root is its own frame. The result keeps the length and order of the
    // input.
    std::vector<xcb_window_t> frames = windows;
    // Holds the indexes of windows still climbing; the loop ends as soon as none are left.
    std::vector<std::size_t> open(windows.size());
    for (std::size_t i = 0; i < open.size(); ++i)
        open[i] = i;
    // One round of QueryTree per level of nesting, for all windows at once.
    for (int depth = 0; depth < 16 && !open.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(open.size());
        for (std::size_t i : open)
            cookies.push_back(xcb_query_tree(connection_, frames[i]));
        std::vector<std::size_t> next;
        for (std::size_t k = 0; k < open.size(); ++k) {
            auto tree = reply(xcb_query_tree_reply(connection_, cookies[k], nullptr));
            const std::size_t i = open[k];
            // The window went away during the climb. Its index is not carried into the next round,
            // so the entry stays XCB_WINDOW_NONE.
            if (!tree)
                frames[i] = XCB_WINDOW_NONE;
            else if (tree->parent != root_ && tree->parent != XCB_WINDOW_NONE) {
                // With client C in D in F under the root, the first round stores D, the second F,
                // and the third sees the root as parent and leaves F.
                frames[i] = tree->parent;
                next.push_back(i);
            }
        }
        open = std::move(next);
    }
    return frames;
}

std::optional<xcb_window_t> X11WindowList::frameOf(xcb_window_t window)
{
    // One window in gives exactly one entry out, so front() is valid here.
    const xcb_window_t frame = framesOf({window}).front();
    if (frame == XCB_WINDOW_NONE)
        return std::nullopt;
    return frame;
}

std::vector<WindowInfo> X11WindowList::list(const std::vector<X11Monitor>& monitors, const X11Scales& scales)
{
    internAtoms();
    std::vector<WindowInfo> windows;
    auto stacking = reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atoms_[netClientListStacking], XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    // When the root has no such property the reply has format 0, and the list is empty.
    if (!stacking || stacking->format != 32)
        return windows;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(stacking.get()));
    // The value length is in bytes and an id takes four: 12 bytes are 3 windows.
    const int n = xcb_get_property_value_length(stacking.get()) / 4;
    std::vector<xcb_window_t> clients(ids, ids + n);
    std::reverse(clients.begin(), clients.end()); // the property lists bottom to top

    struct Pending {
        xcb_get_property_cookie_t netName, name, pid, wmClass, type;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Pending> pending;
    pending.reserve(clients.size());
    // The length is counted in 32-bit units, so 1024 reads up to 4096 bytes of a title.
    auto property = [&](xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, std::uint32_t len) {
        return xcb_get_property(connection_, 0, w, prop, type, 0, len);
    };
    for (xcb_window_t w : clients)
        pending.push_back({property(w, atoms_[netWmName], atoms_[utf8String], 1024),
                           property(w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 1024),
                           property(w, atoms_[netWmPid], XCB_ATOM_CARDINAL, 1),
                           property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256),
                           property(w, atoms_[netWmWindowType], XCB_ATOM_ATOM, 16),
                           xcb_get_window_attributes(connection_, w)});
    // The frames' lookups go out while the properties' replies are still coming.
    const std::vector<xcb_window_t> frames = framesOf(clients);
    std::vector<xcb_get_geometry_cookie_t> geometries;
    std::vector<xcb_get_window_attributes_cookie_t> frameAttributes;
    for (xcb_window_t f : frames) {
        // The root stands in for a frame that is gone, which keeps the indexes aligned; the loop
        // below drops that entry whatever the root answers.
        geometries.push_back(xcb_get_geometry(connection_, f == XCB_WINDOW_NONE ? root_ : f));
        frameAttributes.push_back(xcb_get_window_attributes(connection_, f == XCB_WINDOW_NONE ? root_ : f));
    }

    for (std::size_t i = 0; i < clients.size(); ++i) {
        const Pending& p = pending[i];
        // Every reply is taken before the window may be skipped; xcb would otherwise keep the
        // unread ones queued on the connection.
        auto netName = reply(xcb_get_property_reply(connection_, p.netName, nullptr));
        auto name = reply(xcb_get_property_reply(connection_, p.name, nullptr));
        auto pid = reply(xcb_get_property_reply(connection_, p.pid, nullptr));
        auto wmClass = reply(xcb_get_property_reply(connection_, p.wmClass, nullptr));
        auto type = reply(xcb_get_property_reply(connection_, p.type, nullptr));
        auto attributes = reply(xcb_get_window_attributes_reply(connection_, p.attributes, nullptr));
        auto geometry = reply(xcb_get_geometry_reply(connection_, geometries[i], nullptr));
        auto frameAttrs = reply(xcb_get_window_attributes_reply(connection_, frameAttributes[i], nullptr));
        // Unmapped, minimised and withdrawn windows have no pixels to show.
        if (frames[i] == XCB_WINDOW_NONE || !geometry || !attributes || !frameAttrs ||
            attributes->map_state != XCB_MAP_STATE_VIEWABLE || frameAttrs->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        WindowInfo info;
        // The id is the client's while the geometry below is the frame's; frameOf() leads from one
        // to the other.
        info.windowID = clients[i];
        info.title = text(netName.get());
        // WM_NAME is the fallback for clients that set no _NET_WM_NAME.
        if (info.title.empty())
            info.title = text(name.get());
        // The size is checked first because an absent property still gives a reply, with no value
        // to read.
        if (pid && xcb_get_property_value_length(pid.get()) == 4)
            info.processID = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
        info.applicationName = applicationClass(wmClass.get());
        if (type) {
            const auto* t = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
            const int k = xcb_get_property_value_length(type.get()) / 4;
            // A window may name several types. Those other than dock and desktop leave the layer
            // as it is, and of these two the later one wins.
            for (int j = 0; j < k; ++j) {
                if (t[j] == atoms_[typeDock])
                    info.layer = kDockLayer;
                else if (t[j] == atoms_[typeDesktop])
                    info.layer = kDesktopLayer;
            }
        }
        const int border = geometry->border_width;
        // X reports the size without the border, but x and y are the border's outer corner: a
        // width of 800 with a border of 2 covers 804 pixels.
        const PixelRect native{geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border};
        info.frame = scales.toPoints(native, monitors);
        info.pixelWidth = native.width;
        info.pixelHeight = native.height;
        windows.push_back(info);
    }
    return windows;
}

} // namespace quorvel
