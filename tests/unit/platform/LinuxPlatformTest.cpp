#include "platform/linux/LinuxPlatform.h"

#include <gtest/gtest.h>

using namespace quorvel;
using Session = LinuxPlatform::Session;

namespace {
struct Row {
    const char* sessionType;
    const char* wayland;
    const char* display;
    const char* forced;
    const char* qt; // "xcb" has a connection; "xcb-dead" names xcb without one
    Session backend;
    const char* qtDefault;
};

LinuxPlatform::Environment environmentOf(const Row& r)
{
    LinuxPlatform::Environment e;
    e.sessionType = QString::fromLatin1(r.sessionType);
    e.waylandDisplay = QString::fromLatin1(r.wayland);
    e.display = QString::fromLatin1(r.display);
    e.forced = QString::fromLatin1(r.forced);
    const QString qt = QString::fromLatin1(r.qt);
    e.qtHasX11Connection = qt == QLatin1String("xcb");
    e.qtPlatform = qt == QLatin1String("xcb-dead") ? QStringLiteral("xcb") : qt;
    return e;
}
} // namespace

TEST(LinuxPlatform, ChoosesTheBackendTheSessionCanCaptureWith)
{
    const Row rows[] = {
        // A plain X11 session, with or without its type said.
        {"x11", "", ":0", "", "xcb", Session::x11, "xcb"},
        {"", "", ":0", "", "xcb", Session::x11, "xcb"},
        {"tty", "", ":0", "", "xcb", Session::x11, "xcb"},
        // A Wayland session: Qt on Wayland, or on Xwayland (no Wayland plugin,
        // or the user's QT_QPA_PLATFORM=xcb), captures through the portal.
        {"wayland", "wayland-0", ":1", "", "wayland", Session::wayland, "wayland;xcb"},
        {"wayland", "wayland-0", ":1", "", "xcb", Session::wayland, "wayland;xcb"},
        {"wayland", "wayland-0", "", "", "wayland", Session::wayland, "wayland;xcb"},
        {"", "wayland-0", ":1", "", "xcb", Session::wayland, "wayland;xcb"},
        {"tty", "wayland-0", ":1", "", "xcb", Session::wayland, "wayland;xcb"},
        {"wayland", "", ":1", "", "xcb", Session::wayland, "xcb"},
        // A nested compositor inside an X11 session leaves the session X11.
        {"x11", "wayland-1", ":0", "", "xcb", Session::x11, "xcb"},
        {"x11", "wayland-1", "", "", "wayland", Session::wayland, "wayland;xcb"},
        // Forced: X11 wherever Qt runs on xcb, the portal anywhere.
        {"wayland", "wayland-0", ":1", "x11", "xcb", Session::x11, "xcb"},
        {"wayland", "wayland-0", ":1", "x11", "wayland", Session::wayland, "xcb"},
        {"x11", "", ":0", "portal", "xcb", Session::wayland, "xcb"},
        {"x11", "", ":0", "bogus", "xcb", Session::x11, "xcb"},
        {"wayland", "wayland-0", ":1", "bogus", "xcb", Session::wayland, "wayland;xcb"},
        // Nothing Quorvel can run on.
        {"x11", "", ":0", "", "xcb-dead", Session::unsupported, "xcb"},
        {"x11", "", ":0", "x11", "offscreen", Session::unsupported, "xcb"},
        {"wayland", "wayland-0", "", "portal", "offscreen", Session::unsupported, "wayland;xcb"},
    };
    for (const Row& r : rows) {
        const auto e = environmentOf(r);
        const std::string row = std::string(r.sessionType) + " | " + r.wayland + " | " + r.display + " | " + r.forced
                                + " | " + r.qt;
        EXPECT_EQ(LinuxPlatform::sessionFor(e), r.backend) << row;
        EXPECT_EQ(LinuxPlatform::defaultQtPlatform(e), QByteArray(r.qtDefault)) << row;
    }
}
