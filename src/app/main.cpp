#include "app/AppDelegate.h"
#include "platform/linux/LinuxPlatform.h"

#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Global key grabs and root-window pixels exist only on X11.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fputs("Quorvel needs an X11 desktop session (DISPLAY is not set).\n", stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral("2.1"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (!quorvel::LinuxPlatform::isX11Session()) {
        std::fputs("Quorvel needs an X11 desktop session.\n", stderr);
        return 1;
    }
    quorvel::LinuxPlatform platform;
    quorvel::AppDelegate delegate(platform.platform());
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
