// Drives the X11 capture service directly: lists the windows, or captures one
// window (by title) into a PNG through the capture engine, at the scales Qt
// gives the screens. Used by the end-to-end tests of the backend.
//   capture_probe list
//   capture_probe window TITLE OUT.png
//   capture_probe compositor READY_FILE   stands in for a compositing manager
#include "capture/WindowImageCapture.h"
#include "codec/Png.h"
#include "core/AtomicFile.h"
#include "platform/QueuedScreenCapture.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/x11/X11ScreenCaptureService.h"
#include "platform/x11/X11Screens.h"

#include <QFile>
#include <QGuiApplication>

#include <xcb/composite.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using namespace quorvel;

namespace {
// Owns the compositing manager's selection and keeps every top-level window
// in off-screen storage that the server itself paints to the screen: what a
// compositor does, with a picture equal to the plain one. Runs until killed.
int actAsCompositor(const char* readyFile)
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, 0, owner, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    if (xcb_generic_error_t* e =
            xcb_request_check(c, xcb_composite_redirect_subwindows_checked(c, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC))) {
        std::free(e);
        return 1;
    }
    if (FILE* f = std::fopen(readyFile, "w"))
        std::fclose(f);
    for (;;)
        pause();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "compositor") == 0)
        return actAsCompositor(argv[2]);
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
            // The program's own path: the asynchronous service over the backend.
            QtMainQueue queue;
            QueuedScreenCapture queued(service, queue);
            int status = 1;
            WindowImageCapture::captureWindow(queued, queue, screenList, w, false,
                                         [&](Result<WindowImageCapture::Shot> capture) {
                                             if (!capture)
                                                 std::fprintf(stderr, "%s\n", capture.error().description.c_str());
                                             else if (const auto png = Png::encode(capture->image, capture->scale);
                                                      png && AtomicFile::write(*png, QString::fromLocal8Bit(argv[3])))
                                                 status = 0;
                                             QCoreApplication::quit();
                                         });
            app.exec();
            return status;
        }
        std::fprintf(stderr, "no window titled %s\n", argv[2]);
        return 1;
    }
    std::fputs("usage: capture_probe list | window TITLE OUT.png | compositor READY_FILE\n", stderr);
    return 2;
}
