/*
 * Hands made-up X property events straight to the filter and checks which ones it swallows by
 * returning true. One row per combination of event type, window and atom shows that all three must
 * match before Qt is denied an event. Two last checks cover a foreign event kind and atoms that
 * were never resolved.
 */
#include "platform/x11/X11WindowStateFilter.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;

namespace {
// The filter is given its atoms when constructed, so distinct numbers are enough and no server has
// to name them.
constexpr xcb_atom_t kWmState = 301;
constexpr xcb_atom_t kNetWmState = 302;
constexpr xcb_atom_t kOther = 303;

bool filtered(X11WindowStateFilter& filter, std::uint8_t type, xcb_window_t window, xcb_atom_t atom)
{
    xcb_property_notify_event_t event{};
    event.response_type = type;
    event.window = window;
    event.atom = atom;
    return filter.nativeEventFilter("xcb_generic_event_t", &event, nullptr);
}
} // namespace

// Only the state properties of windows that never take the focus are kept
// from Qt: the editor and the history window must still learn of minimising.
TEST(X11WindowStateFilter, DropsOnlyStateChangesOfWindowsThatTakeNoFocus)
{
    // The last flag is what sets this window apart from the normal one.
    QWidget passive(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    QWidget normal;
    passive.show();
    normal.show();
    const auto passiveId = xcb_window_t(passive.winId());
    const auto normalId = xcb_window_t(normal.winId());
    // X sets the top bit of the type on events sent by a client, so the filter has to ignore that
    // bit when it compares.
    constexpr std::uint8_t sent = XCB_PROPERTY_NOTIFY | 0x80;

    struct Row {
        const char* what;
        std::uint8_t type;
        xcb_window_t window;
        xcb_atom_t atom;
        bool dropped;
    } rows[] = {
        {"WM_STATE of the passive window", XCB_PROPERTY_NOTIFY, passiveId, kWmState, true},
        {"_NET_WM_STATE of the passive window", XCB_PROPERTY_NOTIFY, passiveId, kNetWmState, true},
        {"a sent event counts the same", sent, passiveId, kNetWmState, true},
        {"another property of the passive window", XCB_PROPERTY_NOTIFY, passiveId, kOther, false},
        {"_NET_WM_STATE of a normal window", XCB_PROPERTY_NOTIFY, normalId, kNetWmState, false},
        {"a window that is not ours", XCB_PROPERTY_NOTIFY, 0x7fff'fff0, kNetWmState, false},
        {"another event on the passive window", XCB_EXPOSE, passiveId, kNetWmState, false},
    };
    X11WindowStateFilter filter(kWmState, kNetWmState);
    for (const Row& row : rows)
        EXPECT_EQ(filtered(filter, row.type, row.window, row.atom), row.dropped) << row.what;

    // The same event as the dropped _NET_WM_STATE row; only the event type string differs, so that
    // string alone must decide.
    xcb_property_notify_event_t event{};
    event.response_type = XCB_PROPERTY_NOTIFY;
    event.window = passiveId;
    event.atom = kNetWmState;
    EXPECT_FALSE(filter.nativeEventFilter("windows_generic_MSG", &event, nullptr)) << "not an X event";

    // XCB_ATOM_NONE is zero, so an event carrying it equals both stored atoms; a bare comparison
    // would drop it.
    X11WindowStateFilter unknownAtoms(XCB_ATOM_NONE, XCB_ATOM_NONE);
    EXPECT_FALSE(filtered(unknownAtoms, XCB_PROPERTY_NOTIFY, passiveId, XCB_ATOM_NONE))
        << "atoms the server did not know stand for nothing";
}
