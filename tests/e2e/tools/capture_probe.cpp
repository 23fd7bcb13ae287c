// Drives the X11 capture service directly: lists the windows, or captures one
// window (by title) into a PNG through the capture engine, at the scales Qt
// gives the screens. Used by the end-to-end tests of the backend.
//   capture_probe list
//   capture_probe window TITLE OUT.png
#include "capture/CaptureEngine.h"
#include "platform/x11/X11ScreenCaptureService.h"
#include "platform/x11/X11Screens.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <map>

using namespace quorvel;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        std::fputs("not an X11 session\n", stderr);
        return 1;
    }
    xcb_connection_t* connection = x11->connection();
    X11Screens screens(connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root);
    const ScreenList screenList = screens.current();
    X11ScreenCaptureService service;
    std::map<std::uint32_t, double> scales;
    for (const Screen& s : screenList.screens)
        scales[s.displayID] = s.scale;
    service.setDisplayScales(scales);
    auto content = service.shareableContent(ContentScope::displaysAndWindows);
    if (!content) {
        std::fprintf(stderr, "%s\n", content.error().description.c_str());
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
        for (const WindowInfo& w : content->windows)
            std::printf("%u\t%s\t%s\t%d\t%.0f %.0f %.0f %.0f\n", w.windowID, w.title.c_str(), w.applicationName.c_str(),
                        w.layer, w.frame.x, w.frame.y, w.frame.width, w.frame.height);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "window") == 0) {
        for (const WindowInfo& w : content->windows) {
            if (w.title != argv[2])
                continue;
            auto capture = CaptureEngine::captureWindow(service, screenList, w, false);
            if (!capture) {
                std::fprintf(stderr, "%s\n", capture.error().description.c_str());
                return 1;
            }
            return CaptureEngine::writePNG(capture->image, QString::fromLocal8Bit(argv[3]), capture->scale) ? 0 : 1;
        }
        std::fprintf(stderr, "no window titled %s\n", argv[2]);
        return 1;
    }
    std::fputs("usage: capture_probe list | window TITLE OUT.png\n", stderr);
    return 2;
}
