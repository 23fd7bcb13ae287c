// The floor under a full-screen capture, each part alone: the grab of the
// root window through the program's own grabber (shared memory, bands), the
// encoding of that grab on the pool, and writing the file with its flushes
// into a folder. Prints "grab <ms> encode <ms> write <ms>", medians of `runs`.
// Usage: floor <folder> [runs]
#include "codec/Png.h"
#include "core/AtomicFile.h"
#include "platform/x11/X11ErrorLog.h"
#include "platform/x11/X11PixelGrabber.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quorvel;

namespace {
template <typename F>
double medianMs(int runs, F&& once)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!once())
            return -1;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string folder = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    X11ErrorLog errors({});
    X11PixelGrabber grabber(c, shm && shm->present, errors);
    const PixelRect all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    Image image;
    grabber.grab(screen->root, all, false); // attaches the segment, as a warm program has
    const double grab = medianMs(runs, [&] {
        auto got = grabber.grab(screen->root, all, false);
        if (got)
            image = *got;
        return bool(got);
    });
    std::shared_ptr<const QByteArray> png;
    const double encode = medianMs(runs, [&] {
        png.reset();
        png = Png::encodeShared(image, 1.0);
        return png != nullptr;
    });
    const QString path = QString::fromStdString(folder + "/floor.png");
    const double write = medianMs(runs, [&] { return bool(AtomicFile::write(*png, path)); });
    std::printf("grab %.1f encode %.1f write %.1f\n", grab, encode, write);
    xcb_disconnect(c);
    return 0;
}
