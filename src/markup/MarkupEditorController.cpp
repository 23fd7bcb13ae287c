#include "MarkupEditorController.h"

#include "EditorPlacement.h"
#include "EditorTextActions.h"
#include "MarkupDocument.h"
#include "MarkupExport.h"
#include "history/CaptureHistoryStore.h"
#include "platform/AlertPresenter.h"
#include "platform/Alerts.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <QAction>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QCloseEvent>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

namespace {
int liveEditors = 0;
}

MarkupEditorController* MarkupEditorController::open(Platform& platform, SaveLocationStore& saveLocation,
                                                     const ScaledImage& capture, const QStringList& savedFiles,
                                                     const QString& historyEntry)
{
    auto* editor = new MarkupEditorController(platform, saveLocation, capture, savedFiles, historyEntry);
    editor->deleteOnClose_ = true;
    editor->presentWhenReady();
    return editor;
}

int MarkupEditorController::openCount()
{
    return liveEditors;
}

QString MarkupEditorController::marksPath(const QString& historyEntry)
{
    return CaptureHistoryStore::companionPath(historyEntry, QStringLiteral("marks.json"));
}

QSizeF MarkupEditorController::contentSize(const ScreenList& screens, QSize pixels, double scale)
{
    double maxW = 1080, maxH = 672;
    std::optional<Screen> screen = screens.main;
    if (!screen && !screens.screens.empty())
        screen = screens.screens.front();
    if (screen) {
        maxW = screen->visibleFrame.width * 0.9;
        maxH = screen->visibleFrame.height * 0.9 - kToolbarHeight;
    }
    const double s = scale > 0 ? scale : 1.0;
    const double pw = pixels.width() / s, ph = pixels.height() / s;
    const double fit = (pw > 0 && ph > 0) ? std::min({maxW / pw, maxH / ph, 1.0}) : 1.0;
    return QSizeF(std::max(640.0, pw * fit), ph * fit + kToolbarHeight);
}

MarkupEditorController::MarkupEditorController(Platform& platform, SaveLocationStore& saveLocation,
                                               const ScaledImage& capture, const QStringList& savedFiles,
                                               const QString& historyEntry)
    : platform_(platform), saveLocation_(saveLocation), capture_(capture), savedFiles_(savedFiles),
      historyEntry_(historyEntry), imageScale_(capture.scale > 0 ? capture.scale : 1.0), window_(std::make_unique<QWidget>()),
      encoder_(platform.mainQueue)
{
    ++liveEditors;
    onSave = [this](const ScaledImage& edited, std::function<void()> done) {
        MarkupExport::saveEditedImage(platform_, saveLocation_, edited, now(),
                                      [done = std::move(done)](const std::optional<QString>&) { done(); });
    };
    onDiscard = [this] {
        std::vector<QByteArray> ours{lastCopied_};
        if (capture_.png)
            ours.push_back(*capture_.png);
        MarkupExport::discardCapture(platform_, saveLocation_, savedFiles_, ours);
    };

    window_->setWindowTitle(QStringLiteral("Quorvel \u2014 Markup"));
    const QSizeF size = contentSize(platform.screens.current(),
                                    QSize(capture.image.width(), capture.image.height()), imageScale_);
    // Titled, closable and resizable, without a minimise button; a capture
    // already shown whole at its natural size gains nothing from maximising.
    const double pointsWide = capture.image.width() / imageScale_;
    const bool shownWhole = size.width() >= pointsWide - 0.5 &&
                            size.height() - kToolbarHeight >= capture.image.height() / imageScale_ - 0.5;
    window_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            (shownWhole ? Qt::WindowFlags() : Qt::WindowMaximizeButtonHint));
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->installEventFilter(this);

    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolbar_ = new MarkupToolbar(window_.get());
    canvas_ = new MarkupCanvasView(capture.image, window_.get());
    canvas_->setMinimumSize(1, 1);
    canvas_->imageScale = imageScale_;
    layout->addWidget(toolbar_);
    layout->addWidget(canvas_, 1);

    connect(toolbar_->tools(), &QButtonGroup::idClicked, this, &MarkupEditorController::toolChanged);
    connect(toolbar_->swatches(), &QButtonGroup::idClicked, this, &MarkupEditorController::colorChanged);
    connect(toolbar_->thicknesses(), &QButtonGroup::idClicked, this, &MarkupEditorController::thicknessChanged);
    connect(toolbar_->undoButton(), &QToolButton::clicked, this, &MarkupEditorController::undoAction);
    connect(toolbar_->redoButton(), &QToolButton::clicked, this, &MarkupEditorController::redoAction);
    connect(toolbar_->discardButton(), &QToolButton::clicked, this, &MarkupEditorController::discardAction);
    connect(toolbar_->shareButton(), &QToolButton::clicked, this, [this] { shareAction(); });
    connect(toolbar_->copyButton(), &QPushButton::clicked, this, &MarkupEditorController::copyAction);
    connect(toolbar_->saveButton(), &QPushButton::clicked, this, &MarkupEditorController::saveAction);
    connect(toolbar_->doneButton(), &QPushButton::clicked, this, &MarkupEditorController::doneAction);

    // The desktop's usual key for saving; the toolbar has no menu to show it.
    auto* saveKey = new QShortcut(QKeySequence::Save, window_.get());
    connect(saveKey, &QShortcut::activated, this, &MarkupEditorController::saveAction);
    // One letter a tool; a text field being typed in takes its letters first.
    for (MarkupTool tool : MarkupTools::all) {
        auto* key = new QShortcut(QKeySequence(QString(MarkupTools::shortcutKey(tool))), window_.get());
        connect(key, &QShortcut::activated, this, [this, tool] { selectTool(tool); });
    }

    // What happens to the marks, said where the user decides.
    toolbar_->doneButton()->setToolTip(
        historyEntry.isEmpty() ? QStringLiteral("Close the editor. The marks are not kept.")
                               : QStringLiteral("Close the editor. The marks stay with the capture in Recent "
                                                "Captures, ready to change."));
    pinAction_ = toolbar_->moreMenu()->addAction(QStringLiteral("Pin"), this, &MarkupEditorController::pin);
    pinAction_->setVisible(false);
    textActions_ = new EditorTextActions(
        toolbar_->moreMenu(), platform_, [this](const std::vector<QRect>& boxes) { proposeRedactions(boxes); }, this);
    updateMoreButton();
    canvas_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(canvas_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = contextMenu(at);
        if (!menu->isEmpty())
            menu->popup(canvas_->mapToGlobal(at));
    });

    canvas_->currentTool = MarkupTool::arrow;
    canvas_->onChange = [this, alive = life_.watch()] {
        if (!alive)
            return;
        updateButtons();
        marksChanged();
    };
    updateButtons();
    if (!historyEntry_.isEmpty()) {
        autosave_ = std::make_unique<MarkupAutosave>(
            platform.mainQueue, marksPath(historyEntry_), [this, alive = life_.watch()](const Error& error) {
                if (!alive || autosaveFailureShown_)
                    return;
                autosaveFailureShown_ = true;
                showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Keep the Marks"),
                          QString::fromStdString(error.description) +
                              QStringLiteral("\nThe marks stay in this window; Save or Copy keeps the edited image."));
            });
        loadMarks();
    }

    window_->resize(QSize(int(std::lround(size.width())), int(std::lround(size.height()))));
}

MarkupEditorController::~MarkupEditorController()
{
    --liveEditors;
    // Going with the program, window open: what changed in the last moments is
    // written here, still marked unfinished, for the next start to offer.
    if (autosave_ && !closing_)
        autosave_->flushNow();
    if (window_)
        window_->removeEventFilter(this);
}

void MarkupEditorController::presentWhenReady()
{
    if (!platform_.screens.windowsKeepSurface()) {
        present();
        return;
    }
    placeOnScreen(); // the surface is made at the size the window is shown at
    // Laid out at that size now, for the canvas's place in the surface.
    window_->layout()->setGeometry(window_->rect());
    const QRectF displayed = canvas_->displayRect();
    auto draw = canvas_->drawCaptureLater(canvas_->mapTo(window_.get(), QPoint()));
    surfaceWarmup_.start(*window_, platform_.mainQueue, std::move(draw), [this, displayed](const QImage* drawn) {
        if (drawn)
            canvas_->captureDrawnIn(*drawn, displayed);
        if (closing_)
            return;
        // Placed already, before the window was made: a move now would place
        // the window without its frame.
        platform_.workspace.activateSelf();
        showPlaced();
    });
}

bool MarkupEditorController::isOpen() const
{
    return surfaceWarmup_.inProgress() ? !closing_ : window_->isVisible();
}

void MarkupEditorController::present()
{
    if (surfaceWarmup_.inProgress())
        return; // it is presented once its surface is ready
    platform_.workspace.activateSelf();
    placeOnScreen();
    showPlaced();
}

void MarkupEditorController::showPlaced()
{
    window_->show();
    placeAgainInFrame(); // where the window system tells the frame at once
    window_->raise();
    window_->activateWindow();
    canvas_->setFocus(Qt::ActiveWindowFocusReason);
}

void MarkupEditorController::placeOnScreen()
{
    const ScreenList screens = platform_.screens.current();
    std::optional<Screen> screen = screens.main;
    if (!screen && !screens.screens.empty())
        screen = screens.screens.front();
    std::optional<QRect> area;
    if (screen) {
        area = platform_.screens.toWindowGeometry(screen->visibleFrame);
        window_->layout()->activate(); // only now is the toolbar's width the window's
        // As wide as the toolbar's one row where the monitor has room for it;
        // where it has not, the toolbar takes more rows and the window their height.
        wanted_ = window_->size().expandedTo(QSize(toolbar_->sizeHint().width(), 0));
        placeIn(*area);
    }
    placingIn_ = area;
}

void MarkupEditorController::placeIn(const QRect& area)
{
    const QRect outer = window_->frameGeometry(), inner = window_->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    QRect placed = EditorPlacement::place(wanted_, window_->minimumSize(), frame, area);
    if (const int rows = toolbar_->heightForWidth(placed.width()) - MarkupToolbar::kHeight; rows > 0)
        placed = EditorPlacement::place(wanted_ + QSize(0, rows), window_->minimumSize(), frame, area);
    window_->resize(placed.size());
    window_->move(placed.topLeft() - QPoint(frame.left(), frame.top())); // move() places the frame
}

void MarkupEditorController::placeAgainInFrame()
{
    const QRect outer = window_->frameGeometry();
    if (!placingIn_ || outer == window_->geometry())
        return;
    // The window manager's frame is known only once it holds the window; where
    // the frame makes the window spill off its monitor, it is placed once more.
    const QRect area = *placingIn_;
    placingIn_.reset();
    if (!area.contains(outer))
        placeIn(area);
}

void MarkupEditorController::updateButtons()
{
    toolbar_->undoButton()->setEnabled(canvas_->undoDepth() > 0);
    toolbar_->redoButton()->setEnabled(canvas_->redoDepth() > 0);
}

void MarkupEditorController::loadMarks()
{
    const QString path = marksPath(historyEntry_);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return;
    Result<MarkupDocument> doc = MarkupDocument::read(path, QSize(capture_.image.width(), capture_.image.height()));
    if (!doc) {
        // The file stays as it is: a newer Quorvel may still read it.
        marksProblem_ = QString::fromStdString(doc.error().description);
        autosave_.reset();
        platform_.mainQueue.async([this, alive = life_.watch()] {
            if (alive)
                showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Show the Marks"),
                          marksProblem_);
        });
        return;
    }
    // Reopening an unfinished edit finishes it from here on.
    marksTouched_ = doc->unfinished;
    canvas_->setAnnotations(std::move(doc->marks));
}

QByteArray MarkupEditorController::document(bool unfinished) const
{
    MarkupDocument doc;
    doc.marks = canvas_->annotations();
    doc.unfinished = unfinished;
    return doc.serialize(QSize(capture_.image.width(), capture_.image.height()));
}

void MarkupEditorController::marksChanged()
{
    if (!autosave_ || closing_)
        return;
    marksTouched_ = true;
    autosave_->changed(document(true));
}

void MarkupEditorController::selectTool(MarkupTool tool)
{
    if (QAbstractButton* b = toolbar_->tools()->button(int(tool)))
        b->setChecked(true);
    toolChanged(int(tool));
}

void MarkupEditorController::proposeRedactions(const std::vector<QRect>& nativeBoxes)
{
    canvas_->proposeRedactions(nativeBoxes);
}

void MarkupEditorController::setPinHandler(std::function<void(const ScaledImage&)> handler)
{
    onPin_ = std::move(handler);
    pinAction_->setVisible(bool(onPin_));
    updateMoreButton();
}

void MarkupEditorController::setInsight(const CaptureInsight& insight)
{
    textActions_->setInsight(insight);
    updateMoreButton();
}

QMenu* MarkupEditorController::contextMenu(QPointF viewPoint)
{
    if (contextMenu_)
        contextMenu_->deleteLater();
    auto* menu = new QMenu(window_.get());
    const AnnotationPtr mark = canvas_->markAt(canvas_->viewToImage(viewPoint));
    if (mark && mark->isProposed()) {
        const std::weak_ptr<Annotation> weak = mark;
        menu->addAction(QStringLiteral("Accept Box"), this, [this, weak] { canvas_->acceptProposal(weak.lock()); });
        menu->addAction(QStringLiteral("Remove Box"), this, [this, weak] {
            if (const AnnotationPtr box = weak.lock())
                canvas_->removeMark(box);
        });
        menu->addSeparator();
    }
    for (QAction* action : toolbar_->moreMenu()->actions())
        if (action->isVisible())
            menu->addAction(action);
    contextMenu_ = menu;
    return menu;
}

void MarkupEditorController::updateMoreButton()
{
    const auto actions = toolbar_->moreMenu()->actions();
    toolbar_->moreButton()->setVisible(
        std::any_of(actions.begin(), actions.end(),
                    [](const QAction* a) { return a->isVisible() && !a->isSeparator(); }));
}

bool MarkupEditorController::readyToExport()
{
    if (!canvas_->hasProposals())
        return true;
    showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Some Boxes Are Only Proposed"),
              QStringLiteral("Right-click each proposed box to accept or remove it; a double click accepts it too. "
                             "Then try again."));
    return false;
}

void MarkupEditorController::tellAboutRedactedSave()
{
    const AnnotationList& marks = canvas_->annotations();
    if (toldAboutRedaction_ ||
        std::none_of(marks.begin(), marks.end(), [](const AnnotationPtr& a) { return a->isRedaction(); }))
        return;
    toldAboutRedaction_ = true;
    showAlert(platform_.workspace, platform_.alerts, QStringLiteral("The Saved Image Is Redacted"),
              QStringLiteral("Nothing of what the boxes cover is in the saved file. Quorvel's own copy in Recent "
                             "Captures keeps the original, so the boxes stay editable; delete the capture there "
                             "when the original must go."));
}

void MarkupEditorController::pin()
{
    if (!onPin_ || !readyToExport())
        return;
    // Made on a worker, as an export is.
    const LifeToken::Watch alive = life_.watch();
    auto rendered = std::make_shared<std::optional<Image>>();
    platform_.mainQueue.runInBackground([render = canvas_->renderLater(), rendered] { *rendered = render(); },
                                        [this, alive, rendered] {
                                            if (alive && *rendered && onPin_)
                                                onPin_(ScaledImage{**rendered, imageScale_, nullptr});
                                        });
}

void MarkupEditorController::toolChanged(int segment)
{
    canvas_->currentTool = MarkupTools::fromInt(segment).value_or(MarkupTool::arrow);
}

void MarkupEditorController::colorChanged(int tag)
{
    if (tag >= 0 && std::size_t(tag) < MarkupToolbar::palette().size()) {
        canvas_->currentColor = MarkupToolbar::palette()[std::size_t(tag)];
        // With a mark selected, the click is about that mark too.
        canvas_->recolorSelection(canvas_->currentColor);
        if (QAbstractButton* b = toolbar_->swatches()->button(tag))
            b->setChecked(true);
    }
}

void MarkupEditorController::thicknessChanged(int segment)
{
    const MarkupToolbar::Thickness t = MarkupToolbar::thickness(segment);
    canvas_->currentLineWidthPoints = t.lineWidthPoints;
    canvas_->currentFontImagePx = t.fontImagePx;
}

void MarkupEditorController::undoAction()
{
    canvas_->undo();
}

void MarkupEditorController::redoAction()
{
    canvas_->redo();
}

void MarkupEditorController::exportFlattened(ExportStep step)
{
    if (!readyToExport())
        return;
    exports_.push_back({canvas_->renderLater(), std::move(step)});
    if (exports_.size() == 1)
        encodeNext();
}

void MarkupEditorController::encodeNext()
{
    const LifeToken::Watch alive = life_.watch();
    // Painting the marks into a copy of a 4K capture held the main thread
    // some 50 ms; it is done on a worker, before the encoding.
    encoder_.encode(exports_.front().render, imageScale_, [this, alive](std::vector<ScaledImage> images) {
        if (!alive)
            return;
        // Left at the front while it runs: a save dialog's own event loop may
        // take more clicks meanwhile, which wait their turn, as do the ones
        // that come while its file is written.
        const ExportStep step = exports_.front().step;
        step(images.front(), [this, alive] {
            if (alive)
                exportDone();
        });
    });
}

void MarkupEditorController::exportDone()
{
    exports_.pop_front();
    if (!exports_.empty()) {
        encodeNext();
        return;
    }
    auto then = std::move(afterExports_);
    afterExports_.clear();
    for (auto& f : then)
        f();
}

void MarkupEditorController::afterExports(std::function<void()> then)
{
    if (exports_.empty())
        then();
    else
        afterExports_.push_back(std::move(then));
}

void MarkupEditorController::copyAction()
{
    exportFlattened([this](const ScaledImage& edited, const std::function<void()>& done) {
        if (edited.png) {
            lastCopied_ = *edited.png;
            platform_.pasteboard.clearAndWrite({PasteboardItem{{{PasteboardType::png, *edited.png}}}});
        }
        done();
    });
}

void MarkupEditorController::shareAction(bool popUp)
{
    exportFlattened([this, popUp, at = now()](const ScaledImage& edited, std::function<void()> done) {
        const LifeToken::Watch alive = life_.watch();
        MarkupExport::writeShareFile(platform_, edited, at,
                                     [this, alive, popUp, done = std::move(done)](const std::optional<QString>& path) {
                                         if (alive && path)
                                             showShareMenu(*path, popUp);
                                         done();
                                     });
    });
}

void MarkupEditorController::showShareMenu(const QString& file, bool popUp)
{
    if (shareMenu_)
        shareMenu_->deleteLater();
    auto* menu = new QMenu(window_.get());
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    Workspace& workspace = platform_.workspace;
    // The program's failure reaches the user however long after the menu it comes.
    auto reportAs = [&workspace, &alerts = platform_.alerts](const QString& title) {
        return [&workspace, &alerts, title](const Status& handed) {
            if (!handed)
                showAlert(workspace, alerts, title, QString::fromStdString(handed.error().description));
        };
    };
    if (workspace.canEmail())
        menu->addAction(QStringLiteral("Email\u2026"), menu, [&workspace, file, reportAs] {
            workspace.emailFile(file, reportAs(QStringLiteral("Could Not Email the File")));
        });
    menu->addAction(QStringLiteral("Open With\u2026"), menu, [&workspace, file, reportAs] {
        workspace.openWith(file, reportAs(QStringLiteral("Could Not Open the File")));
    });
    menu->addAction(QStringLiteral("Show in File Manager"), menu, [&workspace, file, reportAs] {
        workspace.revealInFileViewer(file, reportAs(QStringLiteral("Could Not Show the File")));
    });
    shareMenu_ = menu;
    // A window closed meanwhile has no button left to hang the menu on.
    if (popUp && !closing_) {
        QToolButton* anchor = toolbar_->shareButton();
        menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    }
}

void MarkupEditorController::saveAction()
{
    // An image that could not be encoded goes on too: its save fails, and says so.
    exportFlattened([this](const ScaledImage& edited, std::function<void()> done) {
        // A redacted save also takes this capture's original off the clipboard, where a paste would show it.
        const AnnotationList& marks = canvas_->annotations();
        const bool redacted =
            std::any_of(marks.begin(), marks.end(), [](const AnnotationPtr& a) { return a->isRedaction(); });
        if (redacted && edited.png && capture_.png && platform_.pasteboard.holds(PasteboardType::png, *capture_.png)) {
            lastCopied_ = *edited.png;
            platform_.pasteboard.clearAndWrite({PasteboardItem{{{PasteboardType::png, *edited.png}}}});
        }
        if (!onSave) {
            done();
            return;
        }
        const LifeToken::Watch alive = life_.watch();
        onSave(edited, [this, alive, done = std::move(done)] {
            if (alive)
                tellAboutRedactedSave();
            done();
        });
    });
}

void MarkupEditorController::discardAction()
{
    platform_.workspace.activateSelf();
    const int answer = platform_.alerts.runModal(
        Alert{QStringLiteral("Discard this screenshot?"),
              historyEntry_.isEmpty()
                  ? QStringLiteral("The screenshot and its saved file will be removed. This cannot be undone.")
                  : QStringLiteral("The screenshot and its saved file will be removed, and so will its marks. "
                                   "The original stays in Recent Captures. This cannot be undone."),
              {QStringLiteral("Discard"), QStringLiteral("Cancel")}, AlertStyle::warning});
    if (answer != ModalResponse::alertFirstButtonReturn)
        return;
    // After what was copied or saved before: Discard takes that back too.
    afterExports([this] {
        if (onDiscard)
            onDiscard();
    });
    if (autosave_)
        autosave_->remove();
    autosave_.reset();
    window_->close();
}

void MarkupEditorController::doneAction()
{
    window_->close();
}

bool MarkupEditorController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_.get() && event->type() == QEvent::Close)
        closed();
    else if (watched == window_.get() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeAgainInFrame();
    else if (watched == window_.get() &&
             (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)) {
        // Qt repaints a window whose palette differs between active and
        // inactive each time it gains or loses the focus, and the canvas with
        // it: the whole capture drawn again, and at 4K the main thread waits
        // for the window system to take the first frame before it may. The
        // canvas looks the same either way (its own children still hear of it).
        for (QWidget* child : {static_cast<QWidget*>(toolbar_), static_cast<QWidget*>(canvas_)})
            QCoreApplication::sendEvent(child, event);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MarkupEditorController::closed()
{
    if (closing_)
        return;
    closing_ = true;
    // Closed on purpose: the marks are kept, no longer unfinished; with none left, nothing is kept.
    if (autosave_ && marksTouched_) {
        if (canvas_->annotations().empty())
            autosave_->remove();
        else {
            autosave_->changed(document(false));
            autosave_->flush();
        }
    }
    if (onClosed)
        onClosed();
    // A copy or save given before the window closed still completes.
    if (deleteOnClose_)
        afterExports([this] { deleteLater(); });
}

} // namespace quorvel
