/*
 * Joins the capture flows, delivery, history, text recognition, editors and pins into one running
 * program. The constructor links these parts through callbacks, and applicationDidFinishLaunching
 * then sets up the status item and the hot keys. A key, a menu entry or a command ends up in a
 * start method; beginFlow asks the flow guard for a ticket, and the flow hands its images to
 * deliver. Callbacks that may outlive this object carry a watch on life_ and test it before
 * touching members. When work ends, activityEnded tells the listener, which can then ask isIdle
 * whether anything is left.
 */
#include "AppDelegate.h"

#include "history/HistoryWindowController.h"
#include "platform/AlertPresenter.h"
#include "platform/MainQueue.h"
#include "platform/Panels.h"
#include "platform/Pasteboard.h"
#include "platform/ScreenCaptureService.h"
#include "platform/StatusItem.h"
#include "platform/UserDefaults.h"

#include "capture/overlay/RegionSelectionView.h"
#include "codec/Png.h"
#include "delivery/PinnedCapture.h"
#include "markup/MarkupEditorController.h"
#include "recognition/CaptureInsight.h"
#include "markup/UnfinishedEdits.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace quorvel {

namespace {
constexpr Qt::KeyboardModifiers kControlShift = Qt::ControlModifier | Qt::ShiftModifier;
// Seconds between the menu choice and the start of the flow; the hot key for the same capture
// starts it at once.
constexpr double kMenuFullScreenDelay = 0.4;
constexpr double kDelayedFullScreenDelay = 5.0;

// Null is a valid result: without a storage folder the program still captures, and code that uses
// history_ has to allow for its absence. The store is shared so that background work can hold on
// to it.
std::shared_ptr<CaptureHistoryStore> openHistory(StandardPaths& paths)
{
    if (auto dir = CaptureHistoryStore::defaultDirectory(paths))
        return std::make_shared<CaptureHistoryStore>(*dir);
    return nullptr;
}
} // namespace

// Members are built in the order the class declares them, whatever the order here. delivery_ takes
// saveLocation_, previewPresenter_ and history_, so those must be declared before it. The menu
// commands only capture this and run later, which is why they may name reach_, listed after the
// menu.
AppDelegate::AppDelegate(Platform& platform, QObject* parent)
    : QObject(parent),
      platform_(platform),
      hotKeys_(platform.hotKeys, platform.mainQueue),
      saveLocation_(platform.defaults, platform.bookmarks, platform.paths, platform.panels, platform.workspace),
      previewPresenter_(platform.screens, platform.mainQueue),
      history_(openHistory(platform.paths)),
      delivery_(platform, saveLocation_, previewPresenter_, history_),
      recognition_(platform.mainQueue, QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-reader")),
      flowGuard_(platform.capture, platform.mainQueue),
      fullScreen_(platform, deliverer(), errorReporter()),
      area_(platform, deliverer(), errorReporter()),
      window_(platform, deliverer(), errorReporter()),
      scrolling_(platform, deliverer(), errorReporter()),
      launchAtLogin_(platform),
      editorWarmup_(platform.mainQueue),
      menu_(platform, saveLocation_,
            StatusMenuController::Commands{[this] { startRegionCapture(); }, [this] { startWindowCapture(); },
                                           [this] { captureFullScreenFromMenu(); },
                                           [this] { startScrollingCapture(); },
                                           [this] { captureFullScreenDelayed(); }, [this] { showHistory(); },
                                           [this] { launchAtLogin_.toggle(); }, [this] { terminate(); },
                                           [this] { reach_.addShortcuts(); }}),
      reach_(platform),
      sessionEnd_(
          platform.mainQueue,
          [this] { return capturing(); },
          [] { QCoreApplication::quit(); }),
      memory_(platform.mainQueue,
              [this] {
                  // Memory given up after a capture: the buffers of the capture service and the
                  // capture that delivery still holds. beginFlow and deliver report the activity
                  // that leads here.
                  platform_.capture.releaseCaches();
                  delivery_.releaseKeptCapture();
              })
{
    delivery_.setEditHandler([this](const ScaledImage& image, const QStringList& saved, const QString& entry) {
        openMarkupEditor(image, saved, entry);
    });
    previewPresenter_.setPinHandler([this](const ScaledImage& image) { pin(image); });
    // A pointer over the preview comes before a click on it, so the editor is warmed for that
    // ratio before it is asked for.
    previewPresenter_.setHoverHandler([this](qreal ratio) { editorWarmup_.start(ratio); });
    // A new history copy is queued for reading together with the companion path for its text.
    // newestLandedText looks for the same path to tell whether the text is there already.
    delivery_.setHistoryHandler([this](const QString& copy) {
        recognition_.add(copy, CaptureHistoryStore::companionPath(copy, TextDocument::companionKind));
    });
    // The guard uses this to take the preview off the screen, and passes gone to learn when that
    // is done.
    flowGuard_.setThumbnailRemover(
        [this](std::function<void()> gone) { previewPresenter_.removeForCapture(std::move(gone)); });
}

AppDelegate::~AppDelegate()
{
    // Editors still open at quit belong to nobody else.
    for (const QPointer<MarkupEditorController>& editor : editors_)
        delete editor.data();
    // A pin that was closed earlier has left a null QPointer, and deleting null does nothing.
    for (const QPointer<PinnedCapture>& pinned : pins_)
        delete pinned.data();
}

DeliverImages AppDelegate::deliverer()
{
    // Plain this is captured without a watch: the function goes to the capture flows, which are
    // members and end with this object.
    return [this](const std::vector<ScaledImage>& images, std::function<void()> done) {
        deliver(images, std::move(done));
    };
}

std::function<void(const Error&)> AppDelegate::errorReporter()
{
    return [this](const Error& error) { showCaptureError(error); };
}

void AppDelegate::applicationDidFinishLaunching()
{
    // There is no menu bar to host an Edit menu: Qt's text widgets carry their
    // own Cut/Copy/Paste/Select All shortcuts, which is what that menu provides.
    if (launchAtLogin_.shouldAsk()) {
        const LifeToken::Watch alive = life_.watch();
        // Put on the queue so that the question comes after this method has returned and the
        // status item and keys are set up.
        platform_.mainQueue.async([this, alive] {
            if (alive)
                launchAtLogin_.ask();
        });
    }

    {
        const LifeToken::Watch alive = life_.watch();
        // A recovered edit comes with its history entry but no list of saved files, so the editor
        // gets an empty one. The answer may arrive later, hence the watch.
        UnfinishedEdits::offer(platform_, history_, [this, alive](const ScaledImage& image, const QString& entry) {
            if (alive)
                openMarkupEditor(image, {}, entry);
        });
    }

    platform_.statusItem.setIcon(QStringLiteral(":/quorvel/viewfinder.svg"), QStringLiteral("Quorvel"));
    platform_.statusItem.setToolTip(QStringLiteral("Quorvel \u2014 Screenshots"));
    platform_.statusItem.setMenu(menu_.buildMenu());

    // Where the desktop runs shortcuts instead, a key runs its command (under the menu's title).
    struct Key {
        Qt::Key key;
        // A pointer to the start method lets one loop register all the keys.
        void (AppDelegate::*flow)();
        CommandLine::Command command;
        const char* title;
    };
    // Each row serves two routes. The first makes Control-Shift-1 call startRegionCapture
    // directly, and also describes a desktop shortcut titled "Quorvel: Capture Area" whose
    // argument is the command-line name of the area command.
    const Key keys[] = {{Qt::Key_1, &AppDelegate::startRegionCapture, CommandLine::Command::area, "Capture Area"},
                        {Qt::Key_2, &AppDelegate::startWindowCapture, CommandLine::Command::window, "Capture Window"},
                        {Qt::Key_3, &AppDelegate::startFullScreenCapture, CommandLine::Command::full,
                         "Capture Full Screen"},
                        {Qt::Key_4, &AppDelegate::startScrollingCapture, CommandLine::Command::scroll,
                         "Capture Scrolling"}};
    std::vector<DesktopShortcut> desktopShortcuts;
    for (const Key& key : keys) {
        const LifeToken::Watch alive = life_.watch();
        // The method pointer is copied into the callback, because the keys array is local and gone
        // by the time a key is pressed.
        hotKeys_.registerHotKey(QKeyCombination(kControlShift, key.key), [this, alive, flow = key.flow] {
            if (alive)
                (this->*flow)();
        });
        desktopShortcuts.push_back({QStringLiteral("Quorvel: ") + QLatin1String(key.title),
                                    {QString::fromUtf8(CommandLine::name(key.command))},
                                    QKeyCombination(kControlShift, key.key)});
    }
    // Handed over before the handler below is installed, since that handler may offer these very
    // shortcuts.
    reach_.setShortcuts(std::move(desktopShortcuts));
    // What a kill or a lost session left half written in the save folder.
    delivery_.removeLeftovers();
    const LifeToken::Watch alive = life_.watch();
    // Runs when the outcome of the registrations is known; accepted is the number of keys that
    // were granted.
    hotKeys_.whenAnswered([this, alive](std::size_t accepted) {
        if (!alive)
            return;
        // The claim is made first but acted on last, so the menu is up to date and the note about
        // the tray has had its turn before the offer appears.
        const bool offer = reach_.claimOffer(accepted);
        menu_.shortcutsRegistered(accepted);
        reach_.explainMissingTrayOnce();
        if (offer)
            reach_.offerShortcuts();
    });
}

// Commands go through the same methods as the menu and the keys, so they meet the same guard
// against overlapping flows.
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
    case Command::pin:
        pinNewestCapture();
        break;
    case Command::text:
        // No waiting callback is given, and a failure is dropped: the clipboard then keeps what it
        // had.
        newestText({}, [this](const Result<QString>& text) {
            if (text)
                copyText(*text);
        });
        break;
    }
}

bool AppDelegate::canPerform(CommandLine::Command command) const
{
    // Pinning needs a history with something in it, or a capture under way that may still add an
    // entry. Right after a first capture the history can be empty while its write is pending, and
    // the command is still accepted.
    if (command == CommandLine::Command::pin)
        return history_ && (capturing() || !history_->entries().empty());
    // The other commands are accepted even without a history; showHistory, for one, explains that
    // itself.
    return true;
}

// Covers both halves of a capture: the flow itself, and the writes that may go on after its ticket
// has ended. Testing only the flow would miss files not yet written.
bool AppDelegate::capturing() const
{
    return flowGuard_.isActive() || delivery_.pendingWrites().count() > 0;
}

// Calls then at once, before returning, if nothing is under way; otherwise later from the main
// queue, and not at all if this object is destroyed meanwhile. waited adds up the nominal steps
// rather than reading a clock, so the bound of 10 seconds comes to about 200 looks, and a busy
// queue stretches it.
void AppDelegate::afterCapturesLand(std::function<void()> then, double waited)
{
    // Looked at again a few times a second; past the bound (a selection left
    // open, a stuck disk) the newest capture in the history is taken.
    constexpr double kStep = 0.05, kBound = 10;
    if (!capturing() || waited >= kBound) {
        then();
        return;
    }
    platform_.mainQueue.asyncAfter(kStep, [this, alive = life_.watch(), then = std::move(then), waited]() mutable {
        if (alive)
            afterCapturesLand(std::move(then), waited + kStep);
    });
}

// The count of scheduled flows is what keeps isIdle false during the delay, when there may be no
// window and no active flow to show that work is due.
void AppDelegate::scheduleAfter(double seconds, void (AppDelegate::*flow)())
{
    const LifeToken::Watch alive = life_.watch();
    ++scheduledFlows_;
    platform_.mainQueue.asyncAfter(seconds, [this, alive, flow] {
        if (!alive)
            return;
        // Lowered before the flow starts, as from here the flow guard speaks for it.
        --scheduledFlows_;
        (this->*flow)();
        // The count has dropped, so the listener may look again; a flow that is now running still
        // keeps isIdle false.
        activityEnded();
    });
}

void AppDelegate::startRegionCapture()
{
    // Asked for ahead of the flow, so the font work can run in the background while the overlay is
    // being prepared.
    warmUpOverlayFonts();
    beginFlow([this](FlowTicketPtr ticket) { area_.start(std::move(ticket)); });
}

void AppDelegate::startWindowCapture()
{
    warmUpOverlayFonts();
    beginFlow([this](FlowTicketPtr ticket) { window_.start(std::move(ticket)); });
}

void AppDelegate::startScrollingCapture()
{
    // The same command also ends a scrolling capture: a second press finishes the running session,
    // and no new flow or ticket is wanted then.
    if (scrolling_.finishRunningSession())
        return;
    warmUpOverlayFonts();
    beginFlow([this](FlowTicketPtr ticket) { scrolling_.start(std::move(ticket)); });
}

void AppDelegate::warmUpOverlayFonts()
{
    // The first text of the program otherwise has the font system read its
    // configuration and match fonts on the main thread: some 10 ms, while the
    // overlay appears. Not at the start, nor for a full-screen capture, which
    // draws no text: what it loads stays resident.
    if (overlayFontsWarm_)
        return;
    // Set before the work is queued, so later calls do not queue it again. Neither callback
    // touches this object, so no watch is needed.
    overlayFontsWarm_ = true;
    platform_.mainQueue.runInBackground([] { RegionSelectionView::warmUpFonts(); }, [] {});
}

// The common way into a flow. The guard may refuse, and then body does not run; otherwise body
// receives the ticket, whose end marks the end of the flow.
void AppDelegate::beginFlow(std::function<void(FlowTicketPtr)> body)
{
    const LifeToken::Watch alive = life_.watch();
    const bool begun = flowGuard_.begin([this, alive, body = std::move(body)](FlowTicketPtr ticket) {
        // Registered before body runs, so that a flow which ends inside body, for instance on an
        // early failure, is still reported.
        ticket->onEnd([this, alive] {
            if (!alive)
                return;
            // An overlay left with Escape keeps the capture service's buffers as a delivery does.
            memory_.afterActivity();
            activityEnded();
        });
        // The reader goes on once the capture is written, or past the wait's bound (a selection left open).
        recognition_.pause();
        // The reader is paused before this call to leave the capture undisturbed, and the wait to
        // resume it begins after. If body has already finished with nothing left to write, the
        // reader resumes at once.
        body(std::move(ticket));
        afterCapturesLand([this, alive] {
            if (alive)
                recognition_.resume();
        });
    });
    // A refused flow has no ticket to report its end, so the listener is told here; otherwise a
    // command run once would wait for news that does not come.
    if (!begun)
        activityEnded();
}

void AppDelegate::activityEnded()
{
    if (onActivityEnded_)
        onActivityEnded_();
}

bool AppDelegate::isIdle() const
{
    // These are the kinds of work that may show no ordinary window: an active flow, a delay
    // running down, a pin being loaded. The preview is asked about separately.
    if (flowGuard_.isActive() || scheduledFlows_ > 0 || pinsLoading_ > 0 || previewPresenter_.isOnScreen())
        return false;
    // Open editors, pins and the history window count through their visibility; a hidden window
    // does not keep the program busy.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return false;
    return true;
}

void AppDelegate::startFullScreenCapture()
{
    beginFlow([this](FlowTicketPtr ticket) { fullScreen_.start(std::move(ticket)); });
}

void AppDelegate::captureFullScreenFromMenu() { scheduleAfter(kMenuFullScreenDelay, &AppDelegate::startFullScreenCapture); }
void AppDelegate::captureFullScreenDelayed() { scheduleAfter(kDelayedFullScreenDelay, &AppDelegate::startFullScreenCapture); }

void AppDelegate::deliver(const std::vector<ScaledImage>& images, std::function<void()> done)
{
    const LifeToken::Watch alive = life_.watch();
    delivery_.deliver(images, [this, alive, done = std::move(done)] {
        // Only the memory step depends on this object. done belongs to the caller and is called
        // even when this object is gone, so that the flow can finish.
        if (alive)
            memory_.afterActivity();
        if (done)
            done();
    });
}

void AppDelegate::showHistory()
{
    if (!history_) {
        showAlert(platform_.workspace, platform_.alerts, QStringLiteral("History Unavailable"),
                  QStringLiteral("Quorvel could not open its own storage folder."));
        return;
    }
    // The window is built on first use and kept, so later calls only show it again. It refers to
    // the store itself, which is why the null test above must come first.
    if (!historyWindow_) {
        const LifeToken::Watch alive = life_.watch();
        HistoryWindowController::Callbacks callbacks{
            [this, alive](const ScaledImage& image, const QString& historyFile) {
                if (alive)
                    openMarkupEditor(image, {}, historyFile);
            },
            [this, alive](const QString& suggestedName) -> std::optional<QString> {
                // With the owner gone there is no panel to show, so the answer is that no file was
                // chosen.
                if (!alive)
                    return std::nullopt;
                SavePanelOptions options;
                options.title = QStringLiteral("Save a Copy");
                options.proposedName = suggestedName;
                options.nameFilter = QStringLiteral("PNG image (*.png)");
                options.defaultSuffix = QStringLiteral("png");
                return platform_.panels.chooseSaveFile(options);
            }};
        historyWindow_ = std::make_unique<HistoryWindowController>(*history_, platform_, std::move(callbacks));
    }
    historyWindow_->showWindow();
}

// Gives the text of the newest capture, or an error, to done. waiting may be empty; it is called
// only if the text has yet to be read. Without a history done runs before this method returns.
void AppDelegate::newestText(std::function<void()> waiting, std::function<void(const Result<QString>&)> done)
{
    if (!history_) {
        done(Error{"Quorvel could not open its own storage folder."});
        return;
    }
    // No watch is needed here: afterCapturesLand either calls this at once or tests its own watch
    // first.
    afterCapturesLand([this, waiting = std::move(waiting), done = std::move(done)]() mutable {
        newestLandedText(std::move(waiting), std::move(done));
    });
}

void AppDelegate::newestLandedText(std::function<void()> waiting, std::function<void(const Result<QString>&)> done)
{
    struct Newest {
        QString path, document;
        bool kept = false;
    };
    // Carries the result from the background step to the main queue. The second step starts after
    // the first has ended, so the fields need no lock.
    auto newest = std::make_shared<Newest>();
    // Listing the history and looking for the file touch the disk, so they stay off the main
    // thread. The copied pointer keeps the store alive even if this object goes away meanwhile.
    platform_.mainQueue.runInBackground(
        [newest, history = history_] {
            const auto entries = history->entries();
            // The latest date decides, so the result does not depend on the order of the entries.
            const auto last = std::max_element(entries.begin(), entries.end(),
                                               [](const auto& a, const auto& b) { return a.date < b.date; });
            if (last == entries.end())
                return;
            newest->path = last->path;
            newest->document = CaptureHistoryStore::companionPath(last->path, TextDocument::companionKind);
            newest->kept = QFileInfo::exists(newest->document);
        },
        [this, alive = life_.watch(), newest, waiting = std::move(waiting), done = std::move(done)] {
            if (!alive)
                return;
            // An empty path means that the history had no entries, as the background step then
            // returned without filling anything in.
            if (newest->path.isEmpty()) {
                done(Error{"There is no capture yet."});
                return;
            }
            // The caller hears of a wait only when no kept text was found, so a capture that was
            // read earlier gives its text without a progress notice.
            if (!newest->kept && waiting)
                waiting();
            // Asked for in both cases; the document is reduced to plain text, and a failure to
            // read it is passed on as the error.
            recognition_.whenRecognised(newest->path, newest->document, [done](const Result<TextDocument>& doc) {
                if (doc)
                    done(doc->plainText());
                else
                    done(doc.error());
            });
        });
}

void AppDelegate::copyText(const QString& text)
{
    platform_.pasteboard.clearAndWrite({PasteboardItem{{{PasteboardType::text, text.toUtf8()}}}});
}

void AppDelegate::openMarkupEditor(const ScaledImage& image, const QStringList& savedFiles,
                                   const QString& historyEntry)
{
    // Closed editors leave null pointers behind. They must go first, because the loop below uses
    // each pointer without testing it.
    std::erase_if(editors_, [](const QPointer<MarkupEditorController>& editor) { return editor.isNull(); });
    // Two editors on one capture would keep two versions of its marks in one file.
    if (!historyEntry.isEmpty())
        for (const QPointer<MarkupEditorController>& editor : editors_)
            if (editor->historyEntry() == historyEntry && editor->isOpen()) {
                // The open editor keeps its own state; the image and the saved files passed in
                // this time are not used.
                editor->present();
                return;
            }
    MarkupEditorController* editor =
        MarkupEditorController::open(platform_, saveLocation_, image, savedFiles, historyEntry);
    editors_.emplace_back(editor);
    // Plain this is enough here, since the destructor deletes editors that are still open.
    editor->setPinHandler([this](const ScaledImage& flattened) { pin(flattened); });
    // The companion path is derived from the history entry, so without one there is no place to
    // look for the text or keep it.
    if (historyEntry.isEmpty())
        return;
    // The text is read ahead of any other capture's while the editor waits for it.
    QPointer<MarkupEditorController> open = editor;
    // The callback holds only the guarded editor pointer, not this object. If the editor has
    // closed or the reading failed, nothing is set and the editor simply goes without the text.
    recognition_.whenRecognised(historyEntry, CaptureHistoryStore::companionPath(historyEntry, TextDocument::companionKind),
                                [open](const Result<TextDocument>& document) {
                                    if (open && document)
                                        open->setInsight(CaptureInsight(*document));
                                });
}

void AppDelegate::pin(const ScaledImage& image)
{
    // Drops pins closed since the last call, so the list does not grow for as long as the program
    // runs.
    std::erase_if(pins_, [](const QPointer<PinnedCapture>& pinned) { return pinned.isNull(); });
    pins_.emplace_back(PinnedCapture::open(platform_, image));
}

void AppDelegate::pinNewestCapture()
{
    // Nothing has been counted yet, so leaving here needs no matching decrement. canPerform
    // answers false for this case.
    if (!history_)
        return;
    // A capture still being made or delivered is the newest; its history
    // copy is the last thing written.
    ++pinsLoading_;
    // The raised count keeps isIdle false from here until pinNewestLanded lowers it, once on each
    // way out.
    afterCapturesLand([this] { pinNewestLanded(); });
}

// Relies on pinNewestCapture for two things: history_ is not null, and pinsLoading_ has been
// raised for this call.
void AppDelegate::pinNewestLanded()
{
    const std::vector<CaptureHistoryStore::Entry> entries = history_->entries();
    if (entries.empty()) {
        --pinsLoading_;
        activityEnded();
        return; // the command line has said so already, or the capture failed
    }
    // Stays empty if the file cannot be opened or decoded, which the second step takes as nothing
    // to pin.
    auto decoded = std::make_shared<std::optional<ScaledImage>>();
    // Reading and decoding run in the background, since a full-screen PNG would hold up the main
    // thread. The first entry is taken as the newest, and its path is copied because the list is
    // local.
    platform_.mainQueue.runInBackground(
        [decoded, path = entries.front().path] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return;
            auto bytes = std::make_shared<const QByteArray>(file.readAll());
            // The file's bytes travel with the decoded image; they are moved only after decoding
            // has read them.
            if (auto png = Png::decode(*bytes))
                *decoded = ScaledImage{png->image, HistoryWindowController::scaleOf(png->scale), std::move(bytes)};
        },
        [this, alive = life_.watch(), decoded] {
            if (!alive)
                return;
            // Lowered whether or not decoding worked. The pin is opened before the listener is
            // told, so its window can take over from the count in keeping isIdle false.
            --pinsLoading_;
            if (*decoded)
                pin(**decoded);
            activityEnded(); // a command run once leaves when the pin is closed
        });
}

void AppDelegate::showCaptureError(const Error& error)
{
    showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Capture the Screen"),
              QString::fromStdString(error.description));
}

// Read from the defaults at each call, so a changed preference counts from the next use.
bool AppDelegate::alsoCopyToClipboard() const { return platform_.defaults.get(Preferences::alsoCopyToClipboard); }
bool AppDelegate::windowShadow() const { return platform_.defaults.get(Preferences::windowShadow); }

// Does not quit directly: sessionEnd_ was given capturing to ask whether work is still under way,
// and the call that quits the application.
void AppDelegate::terminate()
{
    sessionEnd_.begin();
}

} // namespace quorvel
