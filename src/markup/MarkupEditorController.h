#pragma once

#include "MarkupCanvasView.h"
#include "MarkupToolbar.h"
#include "core/ScaledImage.h"
#include "platform/Screens.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>

#include <functional>
#include <memory>

#include <QMenu>

namespace quorvel {

struct Platform;
class SaveLocationStore;

// One editor window: the toolbar over a canvas showing the capture. Copy
// and Share it does itself; Save and Discard go to callbacks, by default
// those of MarkupExport. It lives until its window closes.
class MarkupEditorController : public QObject {
    Q_OBJECT
public:
    static constexpr double kToolbarHeight = MarkupToolbar::kHeight;

    // Opens and presents a new editor; several may be open at once.
    static MarkupEditorController* open(Platform& platform, SaveLocationStore& saveLocation,
                                        const ScaledImage& capture, const QStringList& savedFiles);
    static int openCount();

    MarkupEditorController(Platform& platform, SaveLocationStore& saveLocation, const ScaledImage& capture,
                           const QStringList& savedFiles);
    ~MarkupEditorController() override;

    // The window's content size: the capture at most at its natural size in
    // 90 % of the main screen's visible frame, at least 640 wide, plus the toolbar.
    static QSizeF contentSize(const ScreenList& screens, QSize pixels, double scale);

    void present();

    // Settable before the window is used; the defaults save and discard for real.
    std::function<void(const Image&, double)> onSave;
    std::function<void()> onDiscard;
    std::function<void()> onClosed;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    QWidget* window() const { return window_.get(); }
    MarkupCanvasView* canvas() const { return canvas_; }
    MarkupToolbar* toolbar() const { return toolbar_; }
    double imageScale() const { return imageScale_; }
    // The Share menu as last shown (for tests).
    QMenu* shareMenu() const { return shareMenu_.data(); }

    void toolChanged(int segment);
    void colorChanged(int tag);
    void thicknessChanged(int segment);
    void undoAction();
    void redoAction();
    void copyAction();
    // Writes the share file and pops up the menu of what the desktop offers; the menu is returned.
    QMenu* shareAction(bool popUp = true);
    void saveAction();
    void discardAction();
    void doneAction();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateButtons();
    void closed();

    Platform& platform_;
    SaveLocationStore& saveLocation_;
    const ScaledImage capture_;
    const QStringList savedFiles_;
    const double imageScale_;
    std::unique_ptr<QWidget> window_;
    MarkupToolbar* toolbar_ = nullptr;
    MarkupCanvasView* canvas_ = nullptr;
    QPointer<QMenu> shareMenu_;
    QByteArray lastCopied_; // what Copy put on the clipboard, so Discard can tell it is still ours
    bool closing_ = false;
    bool deleteOnClose_ = false; // set for the editors that open() made
};

} // namespace quorvel
