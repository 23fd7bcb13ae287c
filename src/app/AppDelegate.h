#pragma once

#include "app/CommandLine.h"
#include "app/DesktopReach.h"
#include "app/HotKeyCenter.h"
#include "app/IdleMemoryRelease.h"
#include "app/LaunchAtLogin.h"
#include "app/SessionEnd.h"
#include "app/StatusMenuController.h"
#include "capture/AreaCapture.h"
#include "capture/FlowGuard.h"
#include "capture/FullScreenCapture.h"
#include "capture/WindowCapture.h"
#include "core/LifeToken.h"
#include "core/Result.h"
#include "core/ScaledImage.h"
#include "delivery/DeliveryPipeline.h"
#include "scroll/ScrollingCapture.h"
#include "delivery/PreviewPresenter.h"
#include "delivery/SaveLocationStore.h"
#include "history/CaptureHistoryStore.h"
#include "markup/EditorWarmup.h"
#include "platform/Platform.h"
#include "platform/TaskHandle.h"
#include "recognition/RecognitionQueue.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QMenu;

namespace quorvel {

class HistoryWindowController;
class MarkupEditorController;
class PinnedCapture;

// The hub: owns every long-lived object and wires them together. Each
// operation hands the work to the class that owns it.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(Platform& platform, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // A command from the command line: the same operation as its menu item,
    // except that "full" starts at once, like its hot key.
    void perform(CommandLine::Command command);

    // Flows.
    void startRegionCapture();
    void startWindowCapture();
    void startFullScreenCapture();
    void startScrollingCapture();
    void captureFullScreenFromMenu();
    void captureFullScreenDelayed();

    void deliver(const std::vector<ScaledImage>& images, std::function<void()> done = {});
    void showHistory();
    // The newest capture's text, recognised now when it was not yet (then
    // `waiting` runs first); an error when there is no capture.
    void newestText(std::function<void()> waiting, std::function<void(const Result<QString>&)> done);
    void copyText(const QString& text);
    // Opens an editor on a capture, knowing the files it was saved as and
    // its history copy, beside which its marks are kept; the editor already
    // open on that copy is brought to the front instead.
    void openMarkupEditor(const ScaledImage& image, const QStringList& savedFiles, const QString& historyEntry = {});
    void showCaptureError(const Error& error);
    // A capture floating above every window (the thumbnail's and the editor's "Pin").
    void pin(const ScaledImage& image);
    // `quorvel pin`: the newest capture of the history.
    void pinNewestCapture();
    // Whether a command has what it works on (`pin` a capture in the history).
    bool canPerform(CommandLine::Command command) const;
    // Quits once no flow runs and every delivery's files are on the disk, or
    // after a few seconds: for the Quit item and for the session's end alike.
    void terminate();

    bool captureFlowActive() const { return flowGuard_.isActive(); }
    // Nothing running, scheduled or on the screen.
    bool isIdle() const;
    // Runs whenever a flow ends, or a scheduled one was due (begun or not).
    void setActivityEndedHandler(std::function<void()> handler) { onActivityEnded_ = std::move(handler); }
    bool alsoCopyToClipboard() const;
    bool windowShadow() const;
    void menuNeedsUpdate() { menu_.menuNeedsUpdate(); }
    QMenu* statusMenu() const { return menu_.menu(); }
    PreviewPresenter& previewPresenter() { return previewPresenter_; }
    SaveLocationStore& saveLocation() { return saveLocation_; }
    HotKeyCenter& hotKeys() { return hotKeys_; }
    DeliveryPipeline& delivery() { return delivery_; }
    CaptureHistoryStore* history() const { return history_.get(); }

    // Seconds after the last delivery at which kept buffers are given back.
    static constexpr double kIdleTrimDelay = IdleMemoryRelease::kDelay;

private:
    // A capture flow is running or a delivery is still writing.
    bool capturing() const;
    // Runs `then` once no capture is on its way into the history.
    void afterCapturesLand(std::function<void()> then, double waited = 0);
    void pinNewestLanded();
    void newestLandedText(std::function<void()> waiting, std::function<void(const Result<QString>&)> done);
    void scheduleAfter(double seconds, void (AppDelegate::*flow)());
    void beginFlow(std::function<void(FlowTicketPtr)> body);
    // Once: the fonts of the overlays' texts, loaded on a worker.
    void warmUpOverlayFonts();
    void activityEnded();
    DeliverImages deliverer();
    std::function<void(const Error&)> errorReporter();

    Platform& platform_;
    HotKeyCenter hotKeys_;
    SaveLocationStore saveLocation_;
    PreviewPresenter previewPresenter_;
    std::shared_ptr<CaptureHistoryStore> history_; // absent when the data folder cannot be had
    DeliveryPipeline delivery_;
    RecognitionQueue recognition_;
    FlowGuard flowGuard_;
    FullScreenCapture fullScreen_;
    AreaCapture area_;
    WindowCapture window_;
    ScrollingCapture scrolling_;
    LaunchAtLogin launchAtLogin_;
    bool overlayFontsWarm_ = false;
    EditorWarmup editorWarmup_;
    StatusMenuController menu_;
    DesktopReach reach_;
    SessionEnd sessionEnd_;
    IdleMemoryRelease memory_;
    std::unique_ptr<HistoryWindowController> historyWindow_; // made on first use
    std::vector<QPointer<MarkupEditorController>> editors_;
    std::vector<QPointer<PinnedCapture>> pins_;
    int scheduledFlows_ = 0;
    int pinsLoading_ = 0; // `quorvel pin` reading its capture
    std::function<void()> onActivityEnded_;
    LifeToken life_; // last: queued callbacks see the hub gone before any of its parts
};

} // namespace quorvel
