/* A pointer and a keyboard for a headless compositor's seat: virtual devices
 * (the wlr virtual-pointer and the virtual-keyboard protocols). Without them
 * the seat offers clients no wl_pointer and no wl_keyboard at all, and a key
 * sent by a short-lived tool (wtype) can reach a client before the client has
 * bound the keyboard the tool's own device brought. It prints "ready" once both exist,
 * then reads one command a line and answers "ok" once the compositor has it:
 *   move X Y W H   the pointer to (X, Y) of a W × H layout (logical pixels)
 *   down | up      the left button
 *   wheel N        N notches of the wheel, down when positive
 * Every event ends its frame, so clients see each one as it comes. The two
 * interfaces are declared here, with the requests in protocol order. */
#include <wayland-client.h>

#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

extern const wl_interface virtual_pointer_interface;
static const wl_interface* create_types[] = {&wl_seat_interface, &virtual_pointer_interface};
static const wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", create_types},
    {"destroy", "", nullptr},
};
static const wl_interface manager_interface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, manager_requests, 0, nullptr};
static const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
static const wl_message pointer_requests[] = {
    {"motion", "uff", no_types},        {"motion_absolute", "uuuuu", no_types},
    {"button", "uuu", no_types},        {"axis", "uuf", no_types},
    {"frame", "", no_types},            {"axis_source", "u", no_types},
    {"axis_stop", "uu", no_types},      {"axis_discrete", "uufi", no_types},
    {"destroy", "", no_types},
};
extern const wl_interface virtual_pointer_interface = {
    "zwlr_virtual_pointer_v1", 1, 9, pointer_requests, 0, nullptr};

extern const wl_interface virtual_keyboard_interface;
static const wl_interface* keyboard_create_types[] = {&wl_seat_interface, &virtual_keyboard_interface};
static const wl_message keyboard_manager_requests[] = {
    {"create_virtual_keyboard", "on", keyboard_create_types},
};
static const wl_interface keyboard_manager_interface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, keyboard_manager_requests, 0, nullptr};
static const wl_message keyboard_requests[] = {
    {"keymap", "uhu", no_types},
    {"key", "uuu", no_types},
    {"modifiers", "uuuuu", no_types},
    {"destroy", "", no_types},
};
extern const wl_interface virtual_keyboard_interface = {
    "zwp_virtual_keyboard_v1", 1, 4, keyboard_requests, 0, nullptr};

static wl_proxy* manager;
static wl_proxy* keyboard_manager;
static wl_proxy* seat;

static void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (strcmp(interface, manager_interface.name) == 0)
        manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &manager_interface, 1));
    else if (std::strcmp(interface, keyboard_manager_interface.name) == 0)
        keyboard_manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &keyboard_manager_interface, 1));
    else if (std::strcmp(interface, "wl_seat") == 0 && !seat)
        seat = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
static void global_remove(void*, wl_registry*, uint32_t) {}
static const wl_registry_listener registry_listener = {global, global_remove};

int main(void)
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        fputs("virtual_input: no Wayland display\n", stderr);
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    wl_display_roundtrip(display);
    if (!manager || !keyboard_manager || !seat) {
        fputs("virtual_input: the compositor has no virtual pointers or keyboards\n", stderr);
        return 1;
    }
    // The keyboard needs a keymap before the compositor takes it: the default one.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (!text) {
        fputs("virtual_input: no keymap\n", stderr);
        return 1;
    }
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != ssize_t(size)) {
        fputs("virtual_input: the keymap could not be shared\n", stderr);
        return 1;
    }
    wl_proxy* keyboard = wl_proxy_marshal_constructor(keyboard_manager, 0, &virtual_keyboard_interface, seat, nullptr);
    constexpr uint32_t xkbV1 = 1;
    wl_proxy_marshal(keyboard, 0, xkbV1, fd, uint32_t(size));
    wl_proxy* pointer = wl_proxy_marshal_constructor(manager, 0, &virtual_pointer_interface, nullptr, nullptr);
    wl_display_roundtrip(display);
    if (!pointer || wl_display_get_error(display)) {
        fputs("virtual_input: the compositor refused the device\n", stderr);
        return 1;
    }
    puts("ready");
    fflush(stdout);
    enum { motionAbsolute = 1, button = 2, axis = 3, frame = 4, axisSource = 5, axisDiscrete = 7 };
    constexpr uint32_t vertical = 0, wheelSource = 0;
    constexpr uint32_t leftButton = 0x110; // BTN_LEFT
    char line[128];
    uint32_t time = 0;
    while (std::fgets(line, sizeof line, stdin)) {
        unsigned x, y, w, h;
        int notches;
        time += 10;
        if (std::sscanf(line, "move %u %u %u %u", &x, &y, &w, &h) == 4)
            wl_proxy_marshal(pointer, motionAbsolute, time, x, y, w, h);
        else if (std::sscanf(line, "wheel %d", &notches) == 1) {
            wl_proxy_marshal(pointer, axisSource, wheelSource);
            wl_proxy_marshal(pointer, axisDiscrete, time, vertical, wl_fixed_from_int(15 * notches), notches);
        } else if (std::strncmp(line, "down", 4) == 0)
            wl_proxy_marshal(pointer, button, time, leftButton, 1u);
        else if (std::strncmp(line, "up", 2) == 0)
            wl_proxy_marshal(pointer, button, time, leftButton, 0u);
        else
            continue;
        wl_proxy_marshal(pointer, frame);
        if (wl_display_roundtrip(display) < 0)
            return 1;
        std::puts("ok");
        std::fflush(stdout);
    }
    wl_display_disconnect(display);
    return 0;
}
