#pragma once

#include "core/LifeToken.h"
#include "MarkupAutosave.h"
#include "MarkupCanvasView.h"
#include "MarkupToolbar.h"
#include "WindowSurfaceWarmup.h"
#include "codec/BackgroundEncoder.h"
#include "core/ScaledImage.h"
#include "platform/Screens.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QMenu>

namespace quorvel {

class CaptureInsight;
class EditorTextActions;

struct Platform;
class SaveLocationStore;

// One editor window: the toolbar over a canvas showing the capture. Copy
// and Share it does itself; Save and Discard go to callbacks, by default
// those of MarkupExport. Copy, Save and Share encode the flattened image on
// the queue's workers, one after another in the order they were given, and
// act when it is back; the window stays responsive meanwhile. It lives until
// its window closes and what was given before is done.
class MarkupEditorController : public QObject {
    Q_OBJECT
public:
    static constexpr double kToolbarHeight = MarkupToolbar::kHeight;

    // Opens and presents a new editor; several may be open at once.
    // `historyEntry`, the capture's PNG in the history, is where the marks
    // are kept beside it; without one they live only in the window.
    static MarkupEditorController* open(Platform& platform, SaveLocationStore& saveLocation,
                                        const ScaledImage& capture, const QStringList& savedFiles,
                                        const QString& historyEntry = {});
    static int openCount();
    // Where the marks of a history entry are kept.
    static QString marksPath(const QString& historyEntry);

    MarkupEditorController(Platform& platform, SaveLocationStore& saveLocation, const ScaledImage& capture,
                           const QStringList& savedFiles, const QString& historyEntry = {});
    ~MarkupEditorController() override;

    // The window's content size: the capture at most at its natural size in
    // 90 % of the main screen's visible frame, at least 640 wide, plus the toolbar.
    static QSizeF contentSize(const ScreenList& screens, QSize pixels, double scale);

    void present();
    // Shown, or to be shown once its surface is ready, and not closed.
    bool isOpen() const;

    const QString& historyEntry() const { return historyEntry_; }
    // Black-out boxes offered over what looks private (native pixels); the
    // user accepts or removes each, and nothing is copied or saved before.
    void proposeRedactions(const std::vector<QRect>& nativeBoxes);
    // The More menu's Pin hands the flattened image to `handler`; hidden while there is none.
    void setPinHandler(std::function<void(const ScaledImage&)> handler);
    QAction* pinAction() const { return pinAction_; }
    // What the capture's text and codes offer: the More menu's text commands.
    void setInsight(const CaptureInsight& insight);
    EditorTextActions* textActions() const { return textActions_; }
    // The canvas's context menu at a view point: Accept and Remove over a
    // proposed box, then what the More menu offers. Shown by a right click.
    QMenu* contextMenu(QPointF viewPoint);
    // Why the kept marks could not be shown, when they could not.
    const QString& marksProblem() const { return marksProblem_; }

    // Settable before the window is used; the defaults save and discard for
    // real. Save gets the flattened image, its scale and its PNG, and calls
    // `done` once it is written.
    std::function<void(const ScaledImage&, std::function<void()> done)> onSave;
    std::function<void()> onDiscard;
    std::function<void()> onClosed;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    QWidget* window() const { return window_.get(); }
    MarkupCanvasView* canvas() const { return canvas_; }
    MarkupToolbar* toolbar() const { return toolbar_; }
    double imageScale() const { return imageScale_; }
    QMenu* moreMenu() const { return toolbar_->moreMenu(); }
    // The Share menu as last shown (for tests).
    QMenu* shareMenu() const { return shareMenu_.data(); }

    void toolChanged(int segment);
    void colorChanged(int tag);
    void thicknessChanged(int segment);
    void undoAction();
    void redoAction();
    void copyAction();
    // Writes the share file and then pops up the menu of what the desktop
    // offers (shareMenu() once it is made).
    void shareAction(bool popUp = true);
    void saveAction();
    void discardAction();
    void doneAction();
    void pin();
    void selectTool(MarkupTool tool);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Calls `done` once what it does with the image is finished, perhaps later.
    using ExportStep = std::function<void(const ScaledImage& edited, std::function<void()> done)>;
    // The flattened image as it is now, encoded, then handed to `step`; the
    // next export waits for it.
    void exportFlattened(ExportStep step);
    void encodeNext();
    void exportDone();
    // Runs `then` once every export given so far is done.
    void afterExports(std::function<void()> then);
    void showShareMenu(const QString& file, bool popUp);
    // Presents the window once its surface is readied off the main thread.
    void presentWhenReady();
    // Sizes and moves the window onto the main screen's visible frame.
    void placeOnScreen();
    void showPlaced();
    // Sizes and moves the window into `area` (window-system coordinates), with the frame it has now.
    void placeIn(const QRect& area);
    void placeAgainInFrame();
    void updateButtons();
    void updateMoreButton();
    void closed();
    void loadMarks();
    void marksChanged();
    QByteArray document(bool unfinished) const;
    // False, with the reason shown, while proposed boxes wait for the user.
    bool readyToExport();
    void tellAboutRedactedSave();

    Platform& platform_;
    SaveLocationStore& saveLocation_;
    const ScaledImage capture_;
    const QStringList savedFiles_;
    const QString historyEntry_;
    std::unique_ptr<MarkupAutosave> autosave_;
    bool marksTouched_ = false; // the document on the disk has been or must be written
    bool toldAboutRedaction_ = false;
    bool autosaveFailureShown_ = false;
    QString marksProblem_;
    std::function<void(const ScaledImage&)> onPin_;
    QAction* pinAction_ = nullptr;
    EditorTextActions* textActions_ = nullptr;
    const double imageScale_;
    std::unique_ptr<QWidget> window_;
    QSize wanted_; // the window's size where the monitor has room
    std::optional<QRect> placingIn_; // the area, until the frame around the window is known
    MarkupToolbar* toolbar_ = nullptr;
    MarkupCanvasView* canvas_ = nullptr;
    QPointer<QMenu> shareMenu_;
    QPointer<QMenu> contextMenu_;
    QByteArray lastCopied_; // what Copy put on the clipboard, so Discard can tell it is still ours
    BackgroundEncoder encoder_;
    struct PendingExport {
        std::function<std::optional<Image>()> render;
        ExportStep step;
    };
    std::deque<PendingExport> exports_; // the first is being made
    std::vector<std::function<void()>> afterExports_;
    WindowSurfaceWarmup surfaceWarmup_;
    LifeToken life_; // what encodings in flight hold weakly
    bool closing_ = false;
    bool deleteOnClose_ = false; // set for the editors that open() made
};

} // namespace quorvel
