#include "X11HotKeyService.h"

#include "X11KeyMap.h"

#include <QCoreApplication>
#include <QTimer>

#include <xcb/xcb_keysyms.h>
// The header names a member "explicit"; renamed while it is read.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace quorvel {

namespace {
// Presses count whatever the state of Num Lock and Caps Lock.
constexpr std::uint16_t kIgnored[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint16_t kRelevant = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
} // namespace

X11HotKeyService::X11HotKeyService(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root)
{
    if (connection_)
        enableDetectableAutoRepeat();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeyService::~X11HotKeyService()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11HotKeyService::enableDetectableAutoRepeat()
{
    // Without it, a held key sends release-press pairs; with it, presses only.
    // Either way onPress/onRelease count one press per hold.
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection_, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return;
    std::free(xcb_xkb_use_extension_reply(
        connection_, xcb_xkb_use_extension(connection_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    std::free(xcb_xkb_per_client_flags_reply(
        connection_,
        xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
    xkbFirstEvent_ = xkb->first_event;
}

xcb_keycode_t X11HotKeyService::keycodeFor(std::uint32_t keysym)
{
    // A fresh table each time: the mapping may have changed since the last grab.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    xcb_key_symbols_free(symbols);
    const xcb_keycode_t keycode = codes && codes[0] != XCB_NO_SYMBOL ? codes[0] : 0;
    std::free(codes);
    return keycode;
}

xcb_keycode_t X11HotKeyService::grab(std::uint32_t keysym, std::uint16_t mods)
{
    return grabKeycode(keycodeFor(keysym), mods);
}

xcb_keycode_t X11HotKeyService::grabKeycode(xcb_keycode_t keycode, std::uint16_t mods)
{
    if (keycode == 0)
        return 0;

    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t extra : kIgnored)
        cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, std::uint16_t(mods | extra), keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (auto cookie : cookies)
        if (xcb_generic_error_t* e = xcb_request_check(connection_, cookie)) {
            refused = true; // BadAccess: another program holds the combination
            std::free(e);
        }
    if (refused) {
        for (std::uint16_t extra : kIgnored)
            xcb_ungrab_key(connection_, keycode, root_, std::uint16_t(mods | extra));
        xcb_flush(connection_);
        return 0;
    }
    return keycode;
}

void X11HotKeyService::ungrab(const Grab& g)
{
    if (g.keycode == 0)
        return;
    for (std::uint16_t extra : kIgnored)
        xcb_ungrab_key(connection_, g.keycode, root_, std::uint16_t(g.modifiers | extra));
}

bool X11HotKeyService::registerHotKey(QKeyCombination keys, std::uint32_t number)
{
    const auto keysym = X11KeyMap::keysymFor(keys.key());
    const auto mods = X11KeyMap::x11Modifiers(keys.keyboardModifiers());
    if (!keysym || !mods || !connection_)
        return false;
    const xcb_keycode_t keycode = grab(*keysym, *mods);
    if (keycode == 0)
        return false;
    grabs_.push_back({*keysym, keycode, *mods, number});
    return true;
}

void X11HotKeyService::grabAgain()
{
    // XKB also says "new keyboard" when the events merely switch to another
    // device (the first synthetic key press, say) with the same map. A key
    // whose code stays keeps its grab, and a moved one is grabbed at its new
    // code before the old grab goes: a press in between is never lost.
    for (Grab& g : grabs_) {
        const xcb_keycode_t now = keycodeFor(g.keysym);
        if (now == g.keycode)
            continue;
        const Grab old = g;
        g.keycode = grabKeycode(now, g.modifiers);
        ungrab(old);
        held_.clear();
    }
    xcb_flush(connection_);
}

bool X11HotKeyService::onPress(const xcb_key_press_event_t* press)
{
    for (const Grab& g : grabs_) {
        if (g.keycode == 0 || g.keycode != press->detail || (press->state & kRelevant) != g.modifiers)
            continue;
        if (held_.press(press->detail, press->time) && handler_)
            handler_(g.number);
        return true;
    }
    return false;
}

bool X11HotKeyService::onRelease(const xcb_key_release_event_t* release)
{
    // Modifiers may already be up when the key itself is released.
    return held_.release(release->detail, release->time);
}

bool X11HotKeyService::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    switch (type) {
    case XCB_KEY_PRESS:
        return onPress(reinterpret_cast<xcb_key_press_event_t*>(event));
    case XCB_KEY_RELEASE:
        return onRelease(reinterpret_cast<xcb_key_release_event_t*>(event));
    case XCB_MAPPING_NOTIFY: {
        const auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER)
            grabAgain();
        return false; // Qt updates its own keymap from it too
    }
    default:
        break;
    }
    if (xkbFirstEvent_ != 0 && type == xkbFirstEvent_) {
        // XKB's events share one code; the second byte says which it is.
        const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
        if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY)
            grabAgain();
    }
    return false;
}

} // namespace quorvel

namespace quorvel {

void X11HotKeyService::registerHotKey(QKeyCombination keys, std::uint32_t number, std::function<void(bool)> done)
{
    const bool accepted = registerHotKey(keys, number);
    // The answer comes from the event loop, as it would from a desktop service.
    QTimer::singleShot(0, qApp, [done = std::move(done), accepted] { done(accepted); });
}

} // namespace quorvel
