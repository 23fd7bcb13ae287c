#pragma once

#include "app/CommandLine.h"
#include "app/HotKeyCenter.h"
#include "core/ScaledImage.h"
#include "delivery/PreviewPresenter.h"
#include "history/CaptureHistoryStore.h"
#include "delivery/SaveLocationStore.h"
#include "platform/Platform.h"
#include "core/Result.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace quorvel {

// The hub: owns every long-lived object, builds the tray menu, registers the
// hot keys and turns each command into one capture flow.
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

    bool checkPermission();
    void openScreenRecordingSettings();
    void showCaptureError(const Error& error);

    void deliver(const std::vector<ScaledImage>& images);
    void putOnPasteboard(const std::vector<ScaledImage>& images);

    // Preferences whose default is true, also for a stored value that is not a Boolean.
    bool alsoCopyToClipboard() const;
    bool windowShadow() const;

    // Status menu.
    QMenu* buildMenu();
    void menuNeedsUpdate();
    void askLaunchAtLogin();

    bool captureFlowActive() const { return captureFlowActive_; }
    QMenu* statusMenu() const { return menu_.get(); }
    PreviewPresenter& previewPresenter() { return previewPresenter_; }
    SaveLocationStore& saveLocation() { return saveLocation_; }
    HotKeyCenter& hotKeys() { return hotKeys_; }
    CaptureHistoryStore* history() const { return history_.get(); }
    // The capture file names' time; replaceable so tests can fix the clock.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // "Screenshot yyyy-MM-dd at HH.mm.ss.SSS" for the given time.
    static QString captureBaseName(const QDateTime& time);
    static QString captureFileName(const QString& base, std::size_t index);

    static QString instructionsText();

public slots:
    void captureRegionFromMenu();
    void captureWindowFromMenu();
    void captureFullScreenFromMenu();
    void captureScrollingFromMenu();
    void captureFullScreenDelayed();
    void toggleClipboard();
    void toggleAlsoCopy();
    void toggleOpenAfter();
    void toggleShadow();
    void chooseFolder();
    void revealFolder();
    void showHistory();
    void toggleLaunchAtLogin();
    void showInstructions();
    void showAbout();
    void terminate();

private:
    // Each flow's guard: false when the command must be dropped. Otherwise
    // runs `body` next on the main queue, a moment later when a thumbnail had
    // to be taken off the screen first, so what lay under it can repaint.
    bool beginFlow(std::function<void()> body);
    void scheduleAfter(double seconds, void (AppDelegate::*flow)());
    void runAlert(const QString& title, const QString& text);
    bool toggle(const char* key, bool current);

    Platform& platform_;
    HotKeyCenter hotKeys_;
    SaveLocationStore saveLocation_;
    PreviewPresenter previewPresenter_;
    std::unique_ptr<CaptureHistoryStore> history_; // absent when the data folder cannot be had
    std::unique_ptr<QMenu> menu_;
    bool captureFlowActive_ = false;

    QAction* clipboardItem_ = nullptr;
    QAction* alsoCopyItem_ = nullptr;
    QAction* openAfterItem_ = nullptr;
    QAction* shadowItem_ = nullptr;
    QAction* folderItem_ = nullptr;
    QAction* loginItem_ = nullptr;
};

} // namespace quorvel
