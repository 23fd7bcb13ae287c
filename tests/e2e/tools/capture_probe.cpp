// Drives the X11 capture service directly: lists the windows, or captures one
// window (by title) into a PNG. Used by the end-to-end tests of the backend.
//   capture_probe list
//   capture_probe window TITLE OUT.png
#include "codec/Png.h"
#include "platform/x11/X11ScreenCaptureService.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

using namespace quorvel;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    X11ScreenCaptureService service;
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
            ContentFilter filter;
            filter.kind = ContentFilter::Kind::window;
            filter.window = w;
            CaptureConfiguration config;
            config.width = int(w.frame.width);
            config.height = int(w.frame.height);
            auto image = service.captureImage(filter, config);
            if (!image) {
                std::fprintf(stderr, "%s\n", image.error().description.c_str());
                return 1;
            }
            QFile out(QString::fromLocal8Bit(argv[3]));
            return out.open(QIODevice::WriteOnly) && out.write(*Png::encode(*image, 1.0)) > 0 ? 0 : 1;
        }
        std::fprintf(stderr, "no window titled %s\n", argv[2]);
        return 1;
    }
    std::fputs("usage: capture_probe list | window TITLE OUT.png\n", stderr);
    return 2;
}
