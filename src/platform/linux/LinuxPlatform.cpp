#include "LinuxPlatform.h"

#include "platform/QueuedScreenCapture.h"
#include "platform/xdg/DesktopWorkspace.h"
#include "platform/xdg/FileBookmarks.h"
#include "platform/xdg/JsonUserDefaults.h"
#include "platform/qt/QtAlerts.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtPanels.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/x11/X11Screens.h"
#include "platform/qt/TrayStatusItem.h"
#include "platform/x11/X11HotKeyService.h"
#include "platform/x11/X11ScreenCaptureService.h"
#include "platform/x11/X11Workspace.h"
#include "platform/xdg/XdgLoginItemService.h"
#include "platform/xdg/XdgStandardPaths.h"
#include "platform/xdg/ProgramFiles.h" // the login entry starts the command, not this tray program

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

namespace quorvel {

namespace {
xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}
} // namespace

bool LinuxPlatform::isX11Session()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->connection();
}

QString LinuxPlatform::loginExecutable(const QString& running)
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("quorvel"));
    const QString self = QFileInfo(running).canonicalFilePath();
    if (!onPath.isEmpty() && !self.isEmpty() && QFileInfo(onPath).canonicalFilePath() == self)
        return onPath;
    return running;
}

LinuxPlatform::LinuxPlatform()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = rootOf(connection);

    screens_ = std::make_unique<X11Screens>(connection, root);
    capture_ = std::make_unique<X11ScreenCaptureService>();
    hotKeys_ = std::make_unique<X11HotKeyService>(connection, root);
    loginItem_ = std::make_unique<XdgLoginItemService>(XdgLoginItemService::defaultAutostartFile(),
                                                       loginExecutable(QString::fromStdString(ProgramFiles::command(
                                                           QCoreApplication::applicationFilePath().toStdString()))));
    defaults_ = std::make_unique<JsonUserDefaults>(XdgStandardPaths::configHome() + QStringLiteral("/quorvel/preferences.json"));
    bookmarks_ = std::make_unique<FileBookmarks>();
    paths_ = std::make_unique<XdgStandardPaths>();
    pasteboard_ = std::make_unique<QtPasteboard>();
    workspace_ = std::make_unique<X11Workspace>(std::make_unique<DesktopWorkspace>(), connection, root);
    alerts_ = std::make_unique<QtAlerts>();
    panels_ = std::make_unique<QtPanels>();
    mainQueue_ = std::make_unique<QtMainQueue>();
    statusItem_ = std::make_unique<TrayStatusItem>();
    queuedCapture_ = std::make_unique<QueuedScreenCapture>(*capture_, *mainQueue_);
    platform_.reset(new Platform{*screens_, *queuedCapture_, *hotKeys_, *loginItem_, *defaults_, *bookmarks_, *paths_,
                                 *pasteboard_, *workspace_, *alerts_, *panels_, *mainQueue_, *statusItem_});

    updateDisplayScales();
    auto watch = [this](QScreen* s) {
        QObject::connect(s, &QScreen::geometryChanged, qApp, [this] { updateDisplayScales(); });
    };
    for (QScreen* s : QGuiApplication::screens())
        watch(s);
    QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [this, watch](QScreen* s) {
        watch(s);
        updateDisplayScales();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, [this] { updateDisplayScales(); });
}

LinuxPlatform::~LinuxPlatform() = default;

void LinuxPlatform::updateDisplayScales()
{
    std::map<std::uint32_t, double> scales;
    for (const Screen& s : screens_->current().screens)
        scales[s.displayID] = s.scale;
    capture_->setDisplayScales(std::move(scales));
}

} // namespace quorvel
