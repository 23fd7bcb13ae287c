// Presses Control-Shift-3 through XTEST each time a line arrives on standard
// input and answers with the wall-clock milliseconds at which the press
// reached the server. Starting a key-pressing program per press costs 20–40 ms
// of its own, which would be counted as Quorvel's.
// Usage: press_keys KEYSYM   (for example 0x33 for "3"); prints "ready" first.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {
constexpr xcb_keysym_t kControl = 0xffe3, kShift = 0xffe1;

void fake(xcb_connection_t* c, std::uint8_t type, xcb_keycode_t key)
{
    xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

long long nowMs()
{
    const auto t = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    auto first = [&](xcb_keysym_t sym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    };
    const xcb_keycode_t control = first(kControl), shift = first(kShift),
                        key = first(xcb_keysym_t(std::strtoul(argv[1], nullptr, 0)));
    if (!control || !shift || !key)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        fake(c, XCB_KEY_PRESS, control);
        fake(c, XCB_KEY_PRESS, shift);
        fake(c, XCB_KEY_PRESS, key);
        // The answer to a request sent after the presses means they were handled.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        const long long pressed = nowMs();
        fake(c, XCB_KEY_RELEASE, key);
        fake(c, XCB_KEY_RELEASE, shift);
        fake(c, XCB_KEY_RELEASE, control);
        xcb_flush(c);
        std::printf("%lld\n", pressed);
        std::fflush(stdout);
    }
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
    return 0;
}
