#include "AppDelegate.h"
#include "StallLog.h"

#include "history/HistoryWindowController.h"
#include "platform/AlertPresenter.h"
#include "platform/HotKeyService.h"
#include "platform/MainQueue.h"
#include "platform/Panels.h"
#include "platform/ScreenCaptureService.h"
#include "platform/StatusItem.h"
#include "platform/UserDefaults.h"

#include "codec/Png.h"
#include "markup/MarkupEditorController.h"

#include <QCoreApplication>
#include <QPointer>

#include <malloc.h>

namespace quorvel {

namespace {
constexpr std::uint32_t kControlShift = HotKeyModifier::control | HotKeyModifier::shift; // 4608
constexpr double kMenuFullScreenDelay = 0.4;
constexpr double kDelayedFullScreenDelay = 5.0;
constexpr int kMapFrom = 1 << 20;

std::shared_ptr<CaptureHistoryStore> openHistory(StandardPaths& paths)
{
    if (auto dir = CaptureHistoryStore::defaultDirectory(paths))
        return std::make_shared<CaptureHistoryStore>(*dir);
    return nullptr;
}
} // namespace

AppDelegate::AppDelegate(Platform& platform, QObject* parent)
    : QObject(parent),
      platform_(platform),
      hotKeys_(platform.hotKeys, platform.mainQueue),
      saveLocation_(platform.defaults, platform.bookmarks, platform.paths, platform.panels, platform.workspace),
      previewPresenter_(platform.screens, platform.mainQueue),
      history_(openHistory(platform.paths)),
      delivery_(platform, saveLocation_, previewPresenter_, history_),
      flowGuard_(platform.capture, platform.mainQueue),
      fullScreen_(
          platform,
          [this](const std::vector<ScaledImage>& images, std::function<void()> done) {
              deliver(images, std::move(done));
          },
          [this](const Error& error) { showCaptureError(error); }),
      area_(platform,
            [this](const std::vector<ScaledImage>& images, std::function<void()> done) {
                deliver(images, std::move(done));
            },
            [this](const Error& error) { showCaptureError(error); }),
      window_(platform,
              [this](const std::vector<ScaledImage>& images, std::function<void()> done) {
                  deliver(images, std::move(done));
              },
              [this](const Error& error) { showCaptureError(error); }),
      scrolling_(
          platform,
          [this](const std::vector<ScaledImage>& images, std::function<void()> done) {
              deliver(images, std::move(done));
          },
          [this](const Error& error) { showCaptureError(error); }),
      launchAtLogin_(platform),
      menu_(platform, saveLocation_,
            StatusMenuController::Commands{[this] { startRegionCapture(); }, [this] { startWindowCapture(); },
                                           [this] { captureFullScreenFromMenu(); },
                                           [this] { startScrollingCapture(); },
                                           [this] { captureFullScreenDelayed(); }, [this] { showHistory(); },
                                           [this] { launchAtLogin_.toggle(); }, [this] { terminate(); }}),
      sessionEnd_(
          platform.mainQueue,
          [this] { return flowGuard_.isActive() || delivery_.pendingWrites().count() > 0; },
          [] { QCoreApplication::quit(); })
{
    // Large blocks (a capture's PNG, its thumbnails) are mapped apart, so that
    // freeing them unmaps them: with glibc's adaptive threshold they would
    // land in the workers' arenas, whose free tops malloc_trim leaves resident.
    // A fixed threshold also trims those arenas whenever their free top grows.
    ::mallopt(M_MMAP_THRESHOLD, kMapFrom);
    ::mallopt(M_TRIM_THRESHOLD, kMapFrom);
    StallLog::installFromEnvironment(this);
    delivery_.setEditHandler([this](const ScaledImage& image, const QStringList& saved) { openMarkupEditor(image, saved); });
    flowGuard_.setThumbnailRemover(
        [this](std::function<void()> gone) { previewPresenter_.removeForCapture(std::move(gone)); });
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // There is no menu bar to host an Edit menu: Qt's text widgets carry their
    // own Cut/Copy/Paste/Select All shortcuts, which is what that menu provides.
    if (launchAtLogin_.shouldAsk()) {
        QPointer<AppDelegate> weak(this);
        platform_.mainQueue.async([weak] {
            if (weak)
                weak->launchAtLogin_.ask();
        });
    }

    platform_.statusItem.setIcon(QStringLiteral(":/quorvel/viewfinder.svg"), QStringLiteral("Quorvel"));
    platform_.statusItem.setToolTip(QStringLiteral("Quorvel \u2014 Screenshots"));
    platform_.statusItem.setMenu(menu_.buildMenu());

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
    // What a kill or a lost session left half written in the save folder.
    delivery_.removeLeftovers();
    QPointer<AppDelegate> weak(this);
    hotKeys_.whenAnswered([weak](std::size_t accepted) {
        if (weak)
            weak->menu_.shortcutsRegistered(accepted);
    });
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

void AppDelegate::startRegionCapture()
{
    flowGuard_.begin([this](FlowTicketPtr ticket) { area_.start(std::move(ticket)); });
}

void AppDelegate::startWindowCapture()
{
    flowGuard_.begin([this](FlowTicketPtr ticket) { window_.start(std::move(ticket)); });
}

void AppDelegate::startScrollingCapture()
{
    if (scrolling_.finishRunningSession())
        return;
    flowGuard_.begin([this](FlowTicketPtr ticket) { scrolling_.start(std::move(ticket)); });
}

void AppDelegate::startFullScreenCapture()
{
    flowGuard_.begin([this](FlowTicketPtr ticket) { fullScreen_.start(std::move(ticket)); });
}

void AppDelegate::captureFullScreenFromMenu() { scheduleAfter(kMenuFullScreenDelay, &AppDelegate::startFullScreenCapture); }
void AppDelegate::captureFullScreenDelayed() { scheduleAfter(kDelayedFullScreenDelay, &AppDelegate::startFullScreenCapture); }

void AppDelegate::deliver(const std::vector<ScaledImage>& images, std::function<void()> done)
{
    QPointer<AppDelegate> weak(this);
    delivery_.deliver(images, [weak, done = std::move(done)] {
        if (weak)
            weak->releaseWhenIdle();
        if (done)
            done();
    });
}

void AppDelegate::releaseWhenIdle()
{
    // A resident program should not keep a 4K capture's buffers for good;
    // the next capture after a pause pays a few milliseconds to take them anew.
    idleTrim_.cancel();
    QPointer<AppDelegate> weak(this);
    idleTrim_ = platform_.mainQueue.schedule(kIdleTrimDelay, [weak] {
        if (!weak)
            return;
        weak->platform_.capture.releaseCaches();
        weak->delivery_.releaseKeptCapture();
        weak->platform_.mainQueue.runInBackground(
            [] {
                Image::releaseRecycledBuffers();
                Png::releaseScratch();
                ::malloc_trim(0);
            },
            [] {});
    });
}

void AppDelegate::showHistory()
{
    if (!history_) {
        showAlert(platform_.workspace, platform_.alerts, QStringLiteral("History Unavailable"),
                  QStringLiteral("Quorvel could not open its own storage folder."));
        return;
    }
    if (!historyWindow_) {
        QPointer<AppDelegate> weak(this);
        HistoryWindowController::Callbacks callbacks{
            [weak](const ScaledImage& image, const QString&) {
                if (weak)
                    weak->openMarkupEditor(image, {});
            },
            [weak](const QString& suggestedName) -> std::optional<QString> {
                if (!weak)
                    return std::nullopt;
                SavePanelOptions options;
                options.title = QStringLiteral("Save a Copy");
                options.proposedName = suggestedName;
                options.nameFilter = QStringLiteral("PNG image (*.png)");
                options.defaultSuffix = QStringLiteral("png");
                return weak->platform_.panels.chooseSaveFile(options);
            }};
        historyWindow_ = std::make_unique<HistoryWindowController>(*history_, platform_, std::move(callbacks));
    }
    historyWindow_->showWindow();
}

void AppDelegate::openMarkupEditor(const ScaledImage& image, const QStringList& savedFiles)
{
    MarkupEditorController::open(platform_, saveLocation_, image, savedFiles);
}

void AppDelegate::showCaptureError(const Error& error)
{
    showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Capture the Screen"),
              QString::fromStdString(error.description));
}

bool AppDelegate::alsoCopyToClipboard() const { return platform_.defaults.get(Preferences::alsoCopyToClipboard); }
bool AppDelegate::windowShadow() const { return platform_.defaults.get(Preferences::windowShadow); }

void AppDelegate::terminate()
{
    sessionEnd_.begin();
}

} // namespace quorvel
