#pragma once

#include "platform/HotKeyService.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <vector>

namespace quorvel {

// Key grabs on the root window of Qt's own connection; presses are seen in
// Qt's event loop, on the main thread.
class X11HotKeyService : public HotKeyService, public QAbstractNativeEventFilter {
public:
    X11HotKeyService(xcb_connection_t* connection, xcb_window_t root);
    ~X11HotKeyService() override;

    void registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t number,
                        std::function<void(bool)> done) override;
    bool registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t number);
    void setPressHandler(std::function<void(std::uint32_t)> handler) override { handler_ = std::move(handler); }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        xcb_keycode_t keycode;
        std::uint16_t modifiers;
        std::uint32_t number;
    };
    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::vector<Grab> grabs_;
    std::function<void(std::uint32_t)> handler_;
};

} // namespace quorvel
