/*
 * Shows a capture in a borderless window on top of the others and turns mouse, wheel and key
 * events into moving, scaling, copying, saving and closing. The constructor derives the natural
 * size in points and the range of zoom steps; open() then fits and places the window. The step is
 * the whole zoom state: sizes are computed afresh from the natural size, so rounding errors do not
 * pile up. Copy and save both go through withPng, which encodes in the background when there is no
 * PNG yet and keeps the bytes for the next time.
 */
#include "PinnedCapture.h"

#include "CaptureFileNames.h"
#include "codec/Png.h"
#include "core/AtomicFile.h"
#include "platform/AlertPresenter.h"
#include "platform/MainQueue.h"
#include "platform/Panels.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/StandardPaths.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
constexpr int kNotch = 120; // a wheel's click, in eighths of a degree

// The step of a zoom, rounded toward 1 (`up` false) or away from it.
int stepFor(double zoom, bool up)
{
    // Four steps make a doubling: a zoom of 2 gives 4, 1 gives 0 and 0.5 gives -4. The zoom has to
    // be above zero.
    const double exact = std::log2(zoom) * PinnedCapture::kStepsPerDoubling;
    // A hair of slack, so that an exact zoom is not pushed one step further.
    return up ? int(std::ceil(exact - 1e-9)) : int(std::floor(exact + 1e-9));
}
} // namespace

PinnedCapture::PinnedCapture(Platform& platform, const ScaledImage& image)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      platform_(platform),
      image_(image),
      picture_(image.image.toQImage())
{
    // close() deletes the window, so a pin has to live on the heap, and a pointer to it must not
    // be used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    // paintEvent fills the whole window, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Quorvel Pin"));
    const double scale = image.scale > 0 ? image.scale : 1.0;
    // A capture of 2880 by 1800 pixels at scale 2 is 1440 by 900 points. Sides of at least 1 keep
    // an empty picture from causing a division by zero in the limits below.
    natural_ = QSizeF(std::max(1, picture_.width()), std::max(1, picture_.height())) / scale;
    const double shorter = std::min(natural_.width(), natural_.height());
    const double longer = std::max(natural_.width(), natural_.height());
    // Rounded up, so the shorter side stays at or above kMinSide: for 200 points, 32 / 200 gives
    // -10.6, thus step -10 and about 35 points. The outer min keeps step 0 in range for a capture
    // that is already smaller than that.
    minStep_ = std::min(0, stepFor(kMinSide / shorter, true));
    // Rounded down, so neither limit is passed: a longer side of 4000 points allows 16384 / 4000,
    // thus step 8 and 16000 points, before kMaxZoom's step 12. Step 0 stays allowed here too,
    // which also gives zoomTo's clamp a valid range.
    maxStep_ = std::max(0, std::min(stepFor(kMaxZoom, false), stepFor(kMaxSide / longer, false)));
    // A window of fixed size floats on a tiling desktop; the wheel fixes another one.
    setFixedSize(pictureSize(step_) + QSize(2 * kBorder, 2 * kBorder));
}

PinnedCapture::~PinnedCapture() = default;

PinnedCapture* PinnedCapture::open(Platform& platform, const ScaledImage& image)
{
    auto* pin = new PinnedCapture(platform, image);
    const ScreenList screens = platform.screens.current();
    // Falls back to the first screen listed when none is the main one. With no screen at all the
    // pin keeps the constructor's size and is not placed.
    const std::optional<Screen> screen = screens.main ? screens.main
                                         : screens.screens.empty() ? std::nullopt
                                                                   : std::optional(screens.screens.front());
    if (screen) {
        const QRect area = platform.screens.toWindowGeometry(screen->visibleFrame);
        // A capture larger than the screen comes smaller, by whole steps.
        const double fit = std::min((area.width() - 2.0 * kBorder) / pin->natural_.width(),
                                    (area.height() - 2.0 * kBorder) / pin->natural_.height());
        // Rounded down so that picture and border fit: 2880 by 1800 points in an area of 1920 by
        // 1080 give 0.599, thus step -3 and 1712 by 1070. minStep_ wins over fitting, so a very
        // long, narrow capture may still reach past the screen.
        if (fit < 1)
            pin->step_ = std::max(pin->minStep_, stepFor(fit, false));
        const QSize size = pin->pictureSize(pin->step_) + QSize(2 * kBorder, 2 * kBorder);
        // The fixed size has to change before the geometry, which Qt would otherwise hold to the
        // constructor's size.
        pin->setFixedSize(size);
        pin->setGeometry(QRect(QPoint(0, 0), size).translated(area.center() - QRect(QPoint(0, 0), size).center()));
    }
    pin->show();
    pin->raise();
    pin->activateWindow();
    return pin;
}

double PinnedCapture::zoomOf(int step)
{
    return std::exp2(double(step) / kStepsPerDoubling);
}

QSize PinnedCapture::pictureSize(int step) const
{
    // Starts from the natural size and not the current one, so zooming in and back gives the same
    // rounded size again.
    const QSizeF size = natural_ * zoomOf(step);
    return QSize(std::max(1, int(std::lround(size.width()))), std::max(1, int(std::lround(size.height()))));
}

void PinnedCapture::zoomTo(int step, QPointF anchor)
{
    // Clamped before the comparison, so turning the wheel on at a limit leaves the window alone.
    step = std::clamp(step, minStep_, maxStep_);
    if (step == step_)
        return;
    const QPointF border(kBorder, kBorder);
    const double ratio = zoomOf(step) / zoomOf(step_);
    // Read while the window still has its old place; the resizing below may change the geometry.
    const QPointF onScreen = QPointF(geometry().topLeft()) + anchor;
    // The border does not scale, so it is taken off before the ratio and put back after. From step
    // 0 to 4, anchor (101, 51) becomes (201, 101); a window at (300, 200) then moves to (200,
    // 150), and the point stays at (401, 251) on the screen.
    const QPointF picturePoint = (anchor - border) * ratio + border;
    step_ = step;
    const QSize size = pictureSize(step) + QSize(2 * kBorder, 2 * kBorder);
    setFixedSize(size);
    setGeometry(QRect((onScreen - picturePoint).toPoint(), size));
    update();
}

void PinnedCapture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The picture is drawn over this grey, which stays visible only as the border.
    painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    const QRectF target(kBorder, kBorder, width() - 2.0 * kBorder, height() - 2.0 * kBorder);
    // Made larger, every pixel of the capture stays a sharp square; made
    // smaller than the screen's pixels, it is smoothed instead of thinned.
    const double screenPixelsPerPixel =
        target.width() * painter.deviceTransform().m11() / std::max(1, picture_.width());
    // At 2000 pixels across 1000 points on a screen with two pixels per point the ratio is 1 and
    // the picture stays sharp; at half that size it is 0.5 and is smoothed.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, screenPixelsPerPixel < 1.0);
    painter.drawImage(target, picture_, QRectF(picture_.rect()));
}

void PinnedCapture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Measured on the screen, because positions within the window would shift as the window moves
    // under the pointer.
    dragFrom_ = event->globalPosition();
    windowFrom_ = geometry().topLeft();
}

void PinnedCapture::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragFrom_ || !(event->buttons() & Qt::LeftButton))
        return;
    event->accept();
    // The window manager or compositor moves it where it can: a Wayland
    // compositor ignores a window that places itself.
    if ((event->globalPosition() - *dragFrom_).manhattanLength() >= QApplication::startDragDistance() &&
        windowHandle() && windowHandle()->startSystemMove()) {
        // The system now carries on the drag. Forgetting the start makes later move events do
        // nothing until the next press.
        dragFrom_.reset();
        return;
    }
    // Reached for short drags and where no system move starts. Adding the whole distance to the
    // starting place avoids the drift of summed small moves.
    move(windowFrom_ + (event->globalPosition() - *dragFrom_).toPoint());
}

void PinnedCapture::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragFrom_.reset();
}

void PinnedCapture::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    close();
}

void PinnedCapture::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // Touchpads send fractions of a notch; they add up to whole steps.
    wheelRest_ += event->angleDelta().y();
    // Division drops the fraction toward zero in both directions: three events of 50 add up to
    // 150, which makes one step and leaves 30 for the next event.
    const int notches = wheelRest_ / kNotch;
    wheelRest_ -= notches * kNotch;
    if (notches != 0)
        zoomTo(step_ + notches, event->position());
}

void PinnedCapture::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QMenu* PinnedCapture::makeMenu()
{
    // As a child the menu goes with the pin, so its actions cannot reach a deleted window;
    // otherwise it deletes itself when it closes.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Copy"), this, &PinnedCapture::copyToClipboard);
    menu->addAction(QStringLiteral("Save\u2026"), this, &PinnedCapture::saveCopy);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Close"), this, &QWidget::close);
    return menu;
}

void PinnedCapture::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // popup() returns at once, so no nested event loop runs inside this handler.
    makeMenu()->popup(event->globalPos());
}

// With a PNG at hand `use` runs before this returns, otherwise later. It is not called if encoding
// fails or the pin is gone by then, so it may use the pin freely.
void PinnedCapture::withPng(std::function<void(const std::shared_ptr<const QByteArray>&)> use)
{
    if (image_.png) {
        use(image_.png);
        return;
    }
    // Carries the result from the worker to the second callback; it stays null when encoding
    // fails. The worker gets its own copies of the image and scale and never touches the pin.
    auto encoded = std::make_shared<std::shared_ptr<const QByteArray>>();
    platform_.mainQueue.runInBackground(
        [encoded, image = image_.image, scale = image_.scale] {
            if (auto bytes = Png::encode(image, scale))
                *encoded = std::make_shared<const QByteArray>(std::move(*bytes));
        },
        [this, alive = life_.watch(), encoded, use = std::move(use)] {
            // The token comes first: `this` may be used only once it is known to be alive.
            if (!alive || !*encoded)
                return;
            image_.png = *encoded;
            use(image_.png);
        });
}

void PinnedCapture::copyToClipboard()
{
    withPng([this](const std::shared_ptr<const QByteArray>& png) {
        platform_.pasteboard.clearAndWrite({PasteboardItem{{{PasteboardType::png, *png}}}});
    });
}

void PinnedCapture::saveCopy()
{
    SavePanelOptions options;
    options.title = QStringLiteral("Save the Pinned Screenshot");
    options.proposedName = CaptureFileNames::baseName(QDateTime::currentDateTime()) + QStringLiteral(".png");
    options.directory = platform_.paths.desktop();
    options.nameFilter = QStringLiteral("PNG image (*.png)");
    options.defaultSuffix = QStringLiteral("png");
    // Asked before any encoding, so a cancelled panel costs no work.
    const std::optional<QString> path = platform_.panels.chooseSaveFile(options);
    if (!path)
        return;
    withPng([this, path = *path](const std::shared_ptr<const QByteArray>& png) {
        // Flushed to the disk before it counts as written: not for the main thread.
        auto written = std::make_shared<Status>(success());
        // Said even when the pin was closed meanwhile.
        Platform& platform = platform_;
        // Neither callback holds the pin: the shared pointers keep the bytes and the result alive,
        // and the platform has to outlive the write.
        platform.mainQueue.runInBackground([written, png, path] { *written = AtomicFile::write(*png, path); },
                                           [&platform, written] {
                                               if (!*written)
                                                   showAlert(platform.workspace, platform.alerts,
                                                             QStringLiteral("Could Not Save the Screenshot"),
                                                             QString::fromStdString(written->error().description));
                                           });
    });
}

} // namespace quorvel
