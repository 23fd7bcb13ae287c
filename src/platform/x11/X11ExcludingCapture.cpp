/*
 * Composes a screen rectangle as if certain windows were not there. capture maps those windows to
 * their top-level frames, marks them in the current stack and lets X11ExclusionPlan split the
 * rectangle into parts read from the root, from the stored contents of single windows, and from
 * the desktop background. The parts are then copied into one output image, and everything is kept
 * in root coordinates until a pixel is addressed. A failed read of the root or a window fails the
 * capture, while a background picture that cannot be read just leaves black.
 */
#include "X11ExcludingCapture.h"

#include "X11Reply.h"

#include "X11PixelGrabber.h"
#include "X11WindowList.h"

#include <xcb/composite.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace quorvel {

namespace {

// How long a frame's owner may take to draw it anew once it has storage.
constexpr auto kRepaintBound = std::chrono::milliseconds(1000);

// Needs at least one rectangle, as it starts from the first. Parts {10,10,20,20} and {50,0,10,10}
// give {10,0,50,30}.
PixelRect bounds(const std::vector<PixelRect>& parts)
{
    int l = parts.front().x, t = parts.front().y, r = l, b = t;
    for (const PixelRect& p : parts) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x + p.width);
        b = std::max(b, p.y + p.height);
    }
    return {l, t, r - l, b - t};
}

// Copies `parts` (root coordinates) from `from`, which shows `fromArea`, into
// `to`, which shows `toArea`.
void copyParts(const Image& from, const PixelRect& fromArea, Image& to, const PixelRect& toArea,
               const std::vector<PixelRect>& parts)
{
    // Nothing is clipped here: each part must lie within both areas. With `toArea` starting at x
    // 100, a part at x 130 is written from byte 120 of the row, at four bytes a pixel.
    for (const PixelRect& p : parts)
        for (int y = p.y; y < p.y + p.height; ++y)
            std::memcpy(to.mutableRow(y - toArea.y) + std::ptrdiff_t(p.x - toArea.x) * 4,
                        from.row(y - fromArea.y) + std::ptrdiff_t(p.x - fromArea.x) * 4, std::size_t(p.width) * 4);
}
} // namespace

X11ExcludingCapture::X11ExcludingCapture(xcb_connection_t* connection, xcb_window_t root, X11PixelGrabber& grabber,
                                         X11WindowList& windows, X11Damage& damage)
    : connection_(connection), root_(root), grabber_(grabber), windows_(windows), redirects_(connection, damage)
{
    // Where desktop programs leave the background picture they set.
    auto background =
        reply(xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, 13, "_XROOTPMAP_ID"), nullptr));
    // The atom is asked for only if it exists, so this is NONE when no program has used the name
    // by then, and paintBackground stops at black.
    rootPixmapAtom_ = background ? background->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The server lists children bottom to top, the order the plan expects.
std::vector<X11ExclusionPlan::Window> X11ExcludingCapture::topLevels()
{
    std::vector<X11ExclusionPlan::Window> windows;
    auto tree = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    // All requests go out before the first reply is read, so the whole list costs about one round
    // trip, not two for each window.
    for (int i = 0; i < n; ++i) {
        attributes.push_back(xcb_get_window_attributes(connection_, children[i]));
        geometries.push_back(xcb_get_geometry(connection_, children[i]));
    }
    for (int i = 0; i < n; ++i) {
        // Both replies are taken before a window is judged, so none stays behind in xcb. A window
        // destroyed since the tree was read gives null and is skipped.
        auto a = reply(xcb_get_window_attributes_reply(connection_, attributes[std::size_t(i)], nullptr));
        auto g = reply(xcb_get_geometry_reply(connection_, geometries[std::size_t(i)], nullptr));
        // Input-only windows have no pixels and hide nothing, so counting them would leave false
        // gaps in the plan.
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        // The position is that of the border's outer corner, but the size excludes the border: 100
        // wide with a border of 2 covers 104.
        windows.push_back(
            {children[i], {g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width}, false});
    }
    return windows;
}

Result<Image> X11ExcludingCapture::capture(const PixelRect& rect, const std::vector<WindowInfo>& excluding,
                                           bool compositor)
{
    std::set<xcb_window_t> leftOut;
    // The stack holds top-level frames, while the caller names client windows. One with no frame
    // found is passed over, and the capture goes on without excluding it.
    for (const WindowInfo& w : excluding)
        if (const auto frame = windows_.frameOf(w.windowID))
            leftOut.insert(*frame);
    std::vector<X11ExclusionPlan::Window> stack = topLevels();
    for (X11ExclusionPlan::Window& w : stack)
        w.excluded = leftOut.count(w.id) > 0;
    const X11ExclusionPlan plan(stack, rect);
    // No left-out window is topmost anywhere in the rectangle, so the screen already shows the
    // wanted picture and one read does.
    if (plan.rootSuffices())
        return grabber_.grab(root_, rect, false);

    // Without a compositor, the frames that are needed get storage of ours,
    // before anything is read, so that the parts are read close together.
    if (!compositor)
        for (const X11ExclusionPlan::Paint& paint : plan.fromWindows())
            redirects_.keep(paint.id, kRepaintBound);
    // Can start uninitialised because the plan's root, window and background parts together cover
    // the whole rectangle.
    Image out = Image::createUninitialized(rect.width, rect.height);
    if (out.isNull())
        return Error{"Not enough memory for the screen image."};
    // bounds cannot take an empty list, and there may be no root part at all.
    if (!plan.fromRoot().empty()) {
        const PixelRect box = bounds(plan.fromRoot());
        Result<Image> part = grabber_.grab(root_, box, false);
        if (!part)
            return part;
        copyParts(*part, box, out, rect, plan.fromRoot());
    }
    for (const X11ExclusionPlan::Paint& paint : plan.fromWindows()) {
        const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
        // Checked, so that a window that has gone or has no storage is noticed before its pixmap
        // is read. On failure no pixmap was made, and there is none to free.
        const xcb_void_cookie_t named = xcb_composite_name_window_pixmap_checked(connection_, paint.id, pixmap);
        if (auto e = reply(xcb_request_check(connection_, named)))
            return Error{"The windows under a left-out window could not be read."};
        const PixelRect box = bounds(paint.parts);
        // The pixmap starts at the frame's outer corner, so root coordinates are shifted by it:
        // for a frame at (100,50), a part at (130,70) is read from (30,20).
        Result<Image> part =
            grabber_.grab(pixmap, {box.x - paint.rect.x, box.y - paint.rect.y, box.width, box.height}, false);
        // Freed ahead of the check below, so that a failed read does not leak it.
        xcb_free_pixmap(connection_, pixmap);
        if (!part)
            return part;
        copyParts(*part, box, out, rect, paint.parts);
    }
    paintBackground(out, rect, plan.fromBackground());
    return out;
}

// Fills the parts with black first and then lays the picture over them, so each early return
// leaves a defined result. No failure is passed on to capture.
void X11ExcludingCapture::paintBackground(Image& out, const PixelRect& area, const std::vector<PixelRect>& parts)
{
    if (parts.empty())
        return;
    for (const PixelRect& p : parts)
        for (int y = p.y; y < p.y + p.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(out.mutableRow(y - area.y)) + (p.x - area.x);
            std::fill(row, row + p.width, 0xFF000000u); // black where no picture is set
        }
    if (rootPixmapAtom_ == XCB_ATOM_NONE)
        return;
    auto property = reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, rootPixmapAtom_, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    // Exactly one 32-bit value is expected, the picture's pixmap id; anything else is not read as
    // one.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 4)
        return;
    const xcb_pixmap_t picture = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get()));
    // The property can outlive the pixmap it names; the geometry request then fails and the black
    // stays.
    auto geo = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, picture), nullptr));
    if (!geo || geo->depth < 24)
        return;
    std::vector<PixelRect> shown;
    // The picture is laid with its corner at the root's, so root coordinates serve as they are.
    // Where it is smaller than the screen the rest stays black: of a part at x 1800, 300 wide, a
    // 1920-wide picture fills 120 columns.
    for (const PixelRect& p : parts)
        if (const PixelRect s = p.intersected({0, 0, geo->width, geo->height}); s.width > 0)
            shown.push_back(s);
    if (shown.empty())
        return;
    const PixelRect box = bounds(shown);
    if (Result<Image> part = grabber_.grab(picture, box, false))
        copyParts(*part, box, out, area, shown);
}

} // namespace quorvel
