#pragma once

#include "X11HeldKeys.h"

#include "platform/HotKeyService.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <vector>

namespace quorvel {

// Key grabs on the root window of Qt's own connection; presses are seen in
// Qt's event loop, on the main thread. A held combination is one press: the
// key counts again only once it has been released, whether or not the server
// can tell auto-repeat from typing. A new keyboard mapping moves the grabs to
// the keys that now carry the symbols.
class X11HotKeyService : public HotKeyService, public QAbstractNativeEventFilter {
public:
    X11HotKeyService(xcb_connection_t* connection, xcb_window_t root);
    ~X11HotKeyService() override;

    void registerHotKey(QKeyCombination keys, std::uint32_t number, std::function<void(bool)> done) override;
    bool registerHotKey(QKeyCombination keys, std::uint32_t number);
    void setPressHandler(std::function<void(std::uint32_t)> handler) override { handler_ = std::move(handler); }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        std::uint32_t keysym;
        xcb_keycode_t keycode; // 0 while no key carries the symbol or another program holds it
        std::uint16_t modifiers;
        std::uint32_t number;
    };
    void enableDetectableAutoRepeat();
    // The key now carrying the symbol, grabbed in every lock state; 0 when refused.
    xcb_keycode_t keycodeFor(std::uint32_t keysym);
    xcb_keycode_t grab(std::uint32_t keysym, std::uint16_t modifiers);
    xcb_keycode_t grabKeycode(xcb_keycode_t keycode, std::uint16_t modifiers);
    void ungrab(const Grab& g);
    void grabAgain();
    bool onPress(const xcb_key_press_event_t* press);
    bool onRelease(const xcb_key_release_event_t* release);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::uint8_t xkbFirstEvent_ = 0; // 0 without XKB
    std::vector<Grab> grabs_;
    X11HeldKeys held_;
    std::function<void(std::uint32_t)> handler_;
};

} // namespace quorvel
