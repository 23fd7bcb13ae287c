/*
 * Chooses the X11 or the Wayland backend and builds the services that the program reaches through
 * Platform. Environment::ofProcess() gathers the facts and sessionFor() decides from them alone.
 * The constructor makes the shared services first, lets setUpX11() or setUpWayland() add screens,
 * hot keys, workspace and capture, and bundles them all last. On X11 the display scales are
 * carried from the screens to the capture service, at the start and whenever the screens change.
 */
#include "LinuxPlatform.h"

#include "platform/QueuedScreenCapture.h"
#include "platform/portal/PortalScreenCaptureService.h"
#include "platform/portal/WaylandHotKeyService.h"
#include "platform/portal/WaylandScreens.h"
#include "platform/qt/CursorWarmup.h"
#include "platform/qt/QtAlerts.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtPanels.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/qt/TrayStatusItem.h"
#include "platform/x11/X11HotKeyService.h"
#include "platform/x11/X11PointerPositions.h"
#include "platform/x11/X11ScreenCaptureService.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11WindowStateFilter.h"
#include "platform/x11/X11Workspace.h"
#include "platform/xdg/DesktopWorkspace.h"
#include "platform/xdg/FileBookmarks.h"
#include "platform/xdg/GnomeCustomShortcuts.h"
#include "platform/xdg/JsonUserDefaults.h"
#include "platform/xdg/StatusNotifierHost.h"
#include "platform/xdg/XdgLoginItemService.h"
#include "platform/xdg/XdgStandardPaths.h"
#include "platform/xdg/ProgramFiles.h" // the login entry starts the command, not this tray program

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <map>

namespace quorvel {

namespace {
// The iterator starts at the server's first screen, so this is that screen's root window. The
// connection must not be null.
xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}
// Null before the application exists and on any Qt platform other than xcb.
xcb_connection_t* x11Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
} // namespace

namespace {
QString variable(const char* name)
{
    return qEnvironmentVariable(name);
}

// Inside a Wayland session X shows only X clients: the desktop's own windows
// would come out black. A session said to be X11 keeps X even with a nested
// compositor's WAYLAND_DISPLAY about; a terminal's "tty" says nothing.
bool isWaylandSession(const LinuxPlatform::Environment& e)
{
    if (e.sessionType == QLatin1String("wayland"))
        return true;
    return !e.waylandDisplay.isEmpty() && e.sessionType != QLatin1String("x11");
}
} // namespace

LinuxPlatform::Environment LinuxPlatform::Environment::ofProcess()
{
    Environment e;
    // Lowercased, as is QUORVEL_BACKEND below, because the later comparisons are case-sensitive.
    e.sessionType = variable("XDG_SESSION_TYPE").toLower();
    e.waylandDisplay = variable("WAYLAND_DISPLAY");
    e.display = variable("DISPLAY");
    e.forced = variable("QUORVEL_BACKEND").toLower();
    // Before QApplication both Qt fields keep their defaults. That is enough for
    // defaultQtPlatform(), which reads neither, but sessionFor() would answer unsupported.
    if (qApp) {
        e.qtPlatform = QGuiApplication::platformName();
        e.qtHasX11Connection = x11Connection() != nullptr;
    }
    return e;
}

LinuxPlatform::Session LinuxPlatform::sessionFor(const Environment& e)
{
    const bool onXcb = e.qtPlatform == QLatin1String("xcb") && e.qtHasX11Connection;
    // The prefix also accepts variants such as "wayland-egl".
    const bool onWayland = e.qtPlatform.startsWith(QLatin1String("wayland"));
    if (!onXcb && !onWayland)
        return Session::unsupported;
    // "portal" wins even when Qt runs on xcb. "x11" on Qt's Wayland platform is passed over, and
    // the test after it answers wayland.
    if (e.forced == QLatin1String("portal"))
        return Session::wayland;
    // The X11 backend works on Qt's own connection; on Qt's Wayland platform there is none.
    if (e.forced == QLatin1String("x11") && onXcb)
        return Session::x11;
    // Qt on xcb inside a Wayland session is running through Xwayland, so it too gets the portal
    // backend.
    if (onWayland || isWaylandSession(e))
        return Session::wayland;
    return Session::x11;
}

QByteArray LinuxPlatform::defaultQtPlatform(const Environment& e)
{
    // Qt has to start on xcb for the forced choice to count later: sessionFor() takes "x11" only
    // with an X connection.
    if (e.forced == QLatin1String("x11"))
        return "xcb";
    // Without Qt's Wayland plugin Qt falls back to Xwayland; capture still goes through the portal.
    if (!e.waylandDisplay.isEmpty() && (isWaylandSession(e) || e.display.isEmpty()))
        return "wayland;xcb";
    // Reached without WAYLAND_DISPLAY, or when the session type is "x11" and DISPLAY is set.
    return "xcb";
}

LinuxPlatform::Session LinuxPlatform::session()
{
    return sessionFor(Environment::ofProcess());
}

QString LinuxPlatform::sessionName()
{
    switch (session()) {
    case Session::x11:
        return QStringLiteral("X11");
    case Session::wayland:
        return QStringLiteral("Wayland");
    // Leaves the switch to return Qt's own platform name, such as "offscreen".
    case Session::unsupported:
        break;
    }
    return QGuiApplication::platformName();
}

QString LinuxPlatform::loginExecutable(const QString& running)
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("quorvel"));
    // canonicalFilePath() resolves symlinks and is empty for a file that does not exist; the test
    // for empty keeps two missing files from counting as the same. With /usr/local/bin/quorvel
    // linking to /opt/quorvel/quorvel, running the latter returns the former.
    const QString self = QFileInfo(running).canonicalFilePath();
    if (!onPath.isEmpty() && !self.isEmpty() && QFileInfo(onPath).canonicalFilePath() == self)
        return onPath;
    return running;
}

LinuxPlatform::LinuxPlatform()
{
    // The login entry and the desktop shortcuts share this one command. QCoreApplication must
    // exist by now for its path to be known.
    const QString command = loginExecutable(
        QString::fromStdString(ProgramFiles::command(QCoreApplication::applicationFilePath().toStdString())));
    loginItem_ = std::make_unique<XdgLoginItemService>(XdgLoginItemService::defaultAutostartFile(), command);
    desktopShortcuts_ = std::make_unique<GnomeCustomShortcuts>(variable("XDG_CURRENT_DESKTOP"), command);
    defaults_ = std::make_unique<JsonUserDefaults>(XdgStandardPaths::configHome() + QStringLiteral("/quorvel/preferences.json"));
    bookmarks_ = std::make_unique<FileBookmarks>();
    paths_ = std::make_unique<XdgStandardPaths>();
    pasteboard_ = std::make_unique<QtPasteboard>();
    alerts_ = std::make_unique<QtAlerts>();
    panels_ = std::make_unique<QtPanels>();
    // Made before the backend is set up, because the capture services are constructed with it.
    mainQueue_ = std::make_unique<QtMainQueue>();
    // One snapshot serves both the tray and the backend choice, so the two cannot disagree.
    const Environment environment = Environment::ofProcess();
    // Wayland's one tray is the StatusNotifierItem host; on X11 Qt also finds an XEmbed tray.
    std::function<bool()> trayHost;
    // The function stays empty on X11. On Wayland the bus is asked at each call, not once here.
    if (sessionFor(environment) == Session::wayland)
        trayHost = [] { return StatusNotifierHost::isPresent(QDBusConnection::sessionBus()); };
    statusItem_ = std::make_unique<TrayStatusItem>(std::move(trayHost));
    // "portal", and "x11" on xcb, pass without a word, as does an unset variable; "x11" on Qt's
    // Wayland platform or any other value is reported and has no effect on the choice.
    if (!environment.forced.isEmpty() && environment.forced != QLatin1String("portal")
        && (environment.forced != QLatin1String("x11") || environment.qtPlatform != QLatin1String("xcb")))
        qWarning("QUORVEL_BACKEND=%s is not taken: it may be \"x11\" (on Qt's xcb platform) or \"portal\"",
                 qPrintable(environment.forced));
    if (sessionFor(environment) == Session::wayland)
        setUpWayland();
    else
        setUpX11();
    // Comes last because it dereferences every service: each pointer named here must be set by
    // now.
    platform_.reset(new Platform{*screens_, *capture_, *hotKeys_, *loginItem_, *defaults_, *bookmarks_, *paths_,
                                 *pasteboard_, *workspace_, *alerts_, *panels_, *mainQueue_, *statusItem_,
                                 *desktopShortcuts_});
    // Null on Wayland, where setUpWayland() makes no pointer_.
    platform_->pointer = pointer_.get();
}

void LinuxPlatform::setUpX11()
{
    xcb_connection_t* connection = x11Connection();
    const xcb_window_t root = rootOf(connection);
    screens_ = std::make_unique<X11Screens>(connection, root);
    x11Capture_ = std::make_unique<X11ScreenCaptureService>();
    hotKeys_ = std::make_unique<X11HotKeyService>(connection, root);
    workspace_ = std::make_unique<X11Workspace>(std::make_unique<DesktopWorkspace>(), connection, root);
    // Wraps the same object that updateDisplayScales() reaches through x11Capture_, so new scales
    // apply to the captures queued through this one.
    capture_ = std::make_unique<QueuedScreenCapture>(*x11Capture_, *mainQueue_);
    windowStateFilter_ = std::make_unique<X11WindowStateFilter>(connection);
    // Qt does not take ownership of a native event filter; the member keeps it alive, and its
    // destructor removes it from the application.
    qApp->installNativeEventFilter(windowStateFilter_.get());
    pointer_ = std::make_unique<X11PointerPositions>(connection);
    qApp->installNativeEventFilter(pointer_.get());

    // Needs both screens_ and x11Capture_, so it follows their creation.
    updateDisplayScales();
    // Each connection ends with its QScreen, so a removed screen needs no disconnecting.
    auto watch = [this](QScreen* s) {
        QObject::connect(s, &QScreen::geometryChanged, qApp, [this] { updateDisplayScales(); });
    };
    for (QScreen* s : QGuiApplication::screens())
        watch(s);
    // A screen plugged in later needs its own geometry watch, and its scale is not yet in the map.
    QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [this, watch](QScreen* s) {
        watch(s);
        updateDisplayScales();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, [this] { updateDisplayScales(); });
    // Once the program is up: the thumbnail's and the picker's pointing hand,
    // the area selection's cross.
    QTimer::singleShot(0, qApp, [] { warmUpCursors({Qt::PointingHandCursor, Qt::CrossCursor}); });
}

// Leaves x11Capture_, windowStateFilter_ and pointer_ null. It uses mainQueue_ and defaults_,
// which the constructor has already made.
void LinuxPlatform::setUpWayland()
{
    screens_ = std::make_unique<WaylandScreens>();
    hotKeys_ = std::make_unique<WaylandHotKeyService>(*mainQueue_, QDBusConnection::sessionBus());
    workspace_ = std::make_unique<DesktopWorkspace>();
    capture_ = std::make_unique<PortalScreenCaptureService>(*mainQueue_, QDBusConnection::sessionBus(), *defaults_);
}

// Defined here, where the member types are complete; the header only declares them. Members go in
// reverse order of declaration: platform_ first, then capture_, mainQueue_ and the backends.
LinuxPlatform::~LinuxPlatform() = default;

// Builds the whole map anew from the current screens, so a display that is gone is no longer in
// it. Displays 1 and 2 at scales 1.0 and 2.0 give {1: 1.0, 2: 2.0}. For X11 only, as x11Capture_
// is null otherwise.
void LinuxPlatform::updateDisplayScales()
{
    std::map<std::uint32_t, double> scales;
    for (const Screen& s : screens_->current().screens)
        scales[s.displayID] = s.scale;
    x11Capture_->setDisplayScales(std::move(scales));
}

} // namespace quorvel
