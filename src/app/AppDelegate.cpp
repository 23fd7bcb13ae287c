#include "AppDelegate.h"

#include "capture/CaptureEngine.h"
#include "platform/Alerts.h"
#include "platform/HotKeyService.h"
#include "platform/LoginItemService.h"
#include "platform/MainQueue.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"
#include "platform/StatusItem.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMenu>

namespace quorvel {

namespace {
constexpr std::uint32_t kControlShift = HotKeyModifier::control | HotKeyModifier::shift; // 4608
constexpr double kMenuFullScreenDelay = 0.4;
constexpr double kDelayedFullScreenDelay = 5.0;
constexpr double kRepaintAfterPreview = 0.05; // a few frames for the windows under the thumbnail
} // namespace

AppDelegate::AppDelegate(Platform& platform, QObject* parent)
    : QObject(parent),
      platform_(platform),
      hotKeys_(platform.hotKeys, platform.mainQueue),
      saveLocation_(platform.defaults, platform.bookmarks, platform.paths, platform.panels, platform.workspace),
      previewPresenter_(platform.screens, platform.mainQueue)
{
    if (auto dir = CaptureHistoryStore::defaultDirectory(platform.paths))
        history_ = std::make_unique<CaptureHistoryStore>(*dir);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // There is no menu bar to host an Edit menu: Qt's text widgets carry their
    // own Cut/Copy/Paste/Select All shortcuts, which is what that menu provides.
    UserDefaults& defaults = platform_.defaults;
    if (!defaults.boolValue("didAskLaunchAtLogin")) {
        defaults.setBool("didAskLaunchAtLogin", true);
        if (platform_.loginItem.status() != LoginItemStatus::enabled) {
            QPointer<AppDelegate> weak(this);
            platform_.mainQueue.async([weak] {
                if (weak)
                    weak->askLaunchAtLogin();
            });
        }
    }

    platform_.statusItem.setIcon(QStringLiteral(":/quorvel/viewfinder.svg"), QStringLiteral("Quorvel"));
    platform_.statusItem.setToolTip(QStringLiteral("Quorvel \u2014 Screenshots"));
    platform_.statusItem.setMenu(buildMenu());

    struct Key {
        std::uint32_t code;
        void (AppDelegate::*flow)();
    };
    const Key keys[] = {{18, &AppDelegate::startRegionCapture},
                        {19, &AppDelegate::startWindowCapture},
                        {20, &AppDelegate::startFullScreenCapture},
                        {21, &AppDelegate::startScrollingCapture}};
    for (const Key& key : keys) {
        QPointer<AppDelegate> weak(this);
        hotKeys_.registerHotKey(key.code, kControlShift, [weak, flow = key.flow] {
            if (weak)
                (weak.data()->*flow)();
        });
    }
}

void AppDelegate::perform(CommandLine::Command command)
{
    using Command = CommandLine::Command;
    switch (command) {
    case Command::area:
        startRegionCapture();
        break;
    case Command::window:
        startWindowCapture();
        break;
    case Command::full:
        startFullScreenCapture();
        break;
    case Command::fullDelayed:
        captureFullScreenDelayed();
        break;
    case Command::scroll:
        startScrollingCapture();
        break;
    case Command::history:
        showHistory();
        break;
    }
}

void AppDelegate::scheduleAfter(double seconds, void (AppDelegate::*flow)())
{
    QPointer<AppDelegate> weak(this);
    platform_.mainQueue.asyncAfter(seconds, [weak, flow] {
        if (weak)
            (weak.data()->*flow)();
    });
}

void AppDelegate::captureRegionFromMenu() { startRegionCapture(); }
void AppDelegate::captureWindowFromMenu() { startWindowCapture(); }
void AppDelegate::captureScrollingFromMenu() { startScrollingCapture(); }
void AppDelegate::captureFullScreenFromMenu() { scheduleAfter(kMenuFullScreenDelay, &AppDelegate::startFullScreenCapture); }
void AppDelegate::captureFullScreenDelayed() { scheduleAfter(kDelayedFullScreenDelay, &AppDelegate::startFullScreenCapture); }

bool AppDelegate::checkPermission()
{
    ScreenCaptureService& service = platform_.capture;
    if (service.preflightAccess())
        return true;
    const bool askedBefore = platform_.defaults.boolValue("didRequestScreenRecording");
    platform_.defaults.setBool("didRequestScreenRecording", true);
    service.requestAccess();
    if (askedBefore)
        openScreenRecordingSettings();
    return false;
}

void AppDelegate::openScreenRecordingSettings()
{
    platform_.workspace.openUrl(
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"));
}

bool AppDelegate::beginFlow(std::function<void()> body)
{
    if (!checkPermission())
        return false;
    if (captureFlowActive_)
        return false;
    captureFlowActive_ = true;
    const bool previewShown = previewPresenter_.isOnScreen();
    previewPresenter_.dismiss(false);
    if (previewShown)
        platform_.mainQueue.asyncAfter(kRepaintAfterPreview, std::move(body));
    else
        platform_.mainQueue.async(std::move(body));
    return true;
}

void AppDelegate::startFullScreenCapture()
{
    QPointer<AppDelegate> weak(this);
    beginFlow([weak] {
        if (!weak)
            return;
        AppDelegate& self = *weak;
        // Capturing and encoding run off the main thread on a snapshot of the
        // screens; the outcome is used only back here.
        struct Outcome {
            std::optional<Error> error;
            std::vector<ScaledImage> images;
        };
        auto outcome = std::make_shared<Outcome>();
        const ScreenList screens = self.platform_.screens.current();
        ScreenCaptureService* service = &self.platform_.capture;
        self.platform_.mainQueue.runInBackground(
            [outcome, screens, service] {
                Result<ShareableContent> content = service->shareableContent(ContentScope::displaysOnly);
                if (!content) {
                    outcome->error = content.error();
                    return;
                }
                for (const DisplayInfo& display : content->displays) {
                    Result<Image> image = CaptureEngine::captureDisplay(*service, screens, display);
                    if (!image) {
                        outcome->error = image.error();
                        outcome->images.clear();
                        return;
                    }
                    const double scale = CaptureEngine::backingScale(screens, display.displayID);
                    ScaledImage scaled{*image, scale, nullptr};
                    if (auto png = CaptureEngine::pngData(scaled.image, scale))
                        scaled.png = std::make_shared<const QByteArray>(std::move(*png));
                    outcome->images.push_back(std::move(scaled));
                }
                if (outcome->images.empty())
                    outcome->error = CaptureEngine::describe(CaptureEngine::CaptureError::noDisplay);
            },
            [weak, outcome] {
                if (!weak)
                    return;
                if (outcome->error)
                    weak->showCaptureError(*outcome->error);
                else
                    weak->deliver(outcome->images);
                if (weak)
                    weak->captureFlowActive_ = false;
            });
    });
}

void AppDelegate::showCaptureError(const Error& error)
{
    runAlert(QStringLiteral("Could Not Capture the Screen"), QString::fromStdString(error.description));
}

void AppDelegate::runAlert(const QString& title, const QString& text)
{
    platform_.workspace.activateSelf();
    platform_.alerts.runModal(Alert{title, text, {QStringLiteral("OK")}});
}

void AppDelegate::terminate()
{
    QCoreApplication::quit();
}

QString AppDelegate::captureBaseName(const QDateTime& time)
{
    return QStringLiteral("Screenshot ") + QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss.zzz"));
}

QString AppDelegate::captureFileName(const QString& base, std::size_t index)
{
    if (index == 0)
        return base + QStringLiteral(".png");
    return base + QStringLiteral(" (%1).png").arg(index + 1);
}

} // namespace quorvel
