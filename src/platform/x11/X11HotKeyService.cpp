#include "X11HotKeyService.h"

#include "X11KeyMap.h"

#include <QCoreApplication>
#include <QTimer>

#include <xcb/xcb_keysyms.h>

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
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeyService::~X11HotKeyService()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11HotKeyService::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t number)
{
    const auto keysym = X11KeyMap::keysymFor(keyCode);
    if (!keysym || !connection_)
        return false;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, *keysym);
    xcb_key_symbols_free(symbols);
    if (!codes || codes[0] == XCB_NO_SYMBOL) {
        std::free(codes);
        return false;
    }
    const xcb_keycode_t keycode = codes[0];
    std::free(codes);
    const std::uint16_t mods = X11KeyMap::x11Modifiers(modifiers);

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
        return false;
    }
    grabs_.push_back({keycode, mods, number});
    return true;
}

bool X11HotKeyService::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    for (const Grab& g : grabs_)
        if (g.keycode == press->detail && (press->state & kRelevant) == g.modifiers) {
            if (handler_)
                handler_(g.number);
            return true;
        }
    return false;
}

} // namespace quorvel

namespace quorvel {

void X11HotKeyService::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t number,
                                      std::function<void(bool)> done)
{
    const bool accepted = registerHotKey(keyCode, modifiers, number);
    // The answer comes from the event loop, as it would from a desktop service.
    QTimer::singleShot(0, qApp, [done = std::move(done), accepted] { done(accepted); });
}

} // namespace quorvel
