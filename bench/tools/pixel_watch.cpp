// Prints "ready", then the wall-clock milliseconds at which every given root
// pixel differs from what it was at the start: the moment an overlay is drawn.
// Usage: pixel_watch X1 Y1 [X2 Y2 …]   (gives up after 10 s)
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {
std::uint32_t pixel(xcb_connection_t* c, xcb_window_t root, int x, int y)
{
    auto* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u), nullptr);
    std::uint32_t v = 0;
    if (r) {
        std::memcpy(&v, xcb_get_image_data(r), 4);
        std::free(r);
    }
    return v & 0xFFFFFF;
}
} // namespace

int main(int argc, char** argv)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::vector<std::pair<int, int>> points;
    std::vector<std::uint32_t> initial;
    for (int i = 1; i + 1 < argc; i += 2) {
        points.emplace_back(std::atoi(argv[i]), std::atoi(argv[i + 1]));
        initial.push_back(pixel(c, root, points.back().first, points.back().second));
    }
    std::puts("ready");
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        bool all = true;
        for (std::size_t i = 0; i < points.size() && all; ++i)
            all = pixel(c, root, points[i].first, points[i].second) != initial[i];
        if (all)
            break;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
            std::puts("timeout");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    return 0;
}
