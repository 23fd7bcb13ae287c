#include "OverlayPanel.h"

#include "core/SharedPages.h"
#include "platform/MainQueue.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace quorvel {

namespace {
Qt::WindowFlags flagsFor(OverlayWindows kind)
{
    const Qt::WindowFlags common = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                   Qt::NoDropShadowWindowHint;
    if (kind == OverlayWindows::fullScreen)
        return common;
    return common | Qt::BypassWindowManagerHint | Qt::X11BypassWindowManagerHint;
}

// A paint device is only known to be an image by its type: a backing store
// may hand over a pixmap, a window or a null device as well.
QImage* imageOf(QPaintDevice* device)
{
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    return image->isNull() ? nullptr : image;
}
} // namespace

OverlayPanel::OverlayPanel(const QRect& geometry, OverlayWindows kind, double scale)
    : QWidget(nullptr, flagsFor(kind)),
      placement_(geometry),
      kind_(kind),
      nativeScale_(kind == OverlayWindows::unmanaged && scale > 0 ? scale : 1.0)
{
    if (kind_ == OverlayWindows::unmanaged)
        setAttribute(Qt::WA_ShowWithoutActivating);
    // Each view paints every pixel itself; nothing to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // A cover looks the same focused or not: with colour groups that differ,
    // taking the focus would repaint the whole cover, and that paint waits
    // for the window system to finish reading the first frame.
    QPalette same = palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        same.setBrush(QPalette::Inactive, r, same.brush(QPalette::Active, r));
    }
    setPalette(same);
    setGeometry(geometry);
}

OverlayPanel::~OverlayPanel()
{
    releaseInput();
}

void OverlayPanel::setContentView(QWidget* view)
{
    if (content_)
        delete content_.data();
    content_ = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
}

bool OverlayPanel::fits(const QRect& geometry, OverlayWindows kind, double scale) const
{
    return geometry == placement_ && kind == kind_ &&
           nativeScale_ == (kind == OverlayWindows::unmanaged && scale > 0 ? scale : 1.0);
}

QPointF OverlayPanel::toNative(QPointF local) const
{
    return QPointF(placement_.topLeft()) + local * nativeScale_;
}

QPointF OverlayPanel::fromNative(QPointF native) const
{
    return (native - QPointF(placement_.topLeft())) / nativeScale_;
}

QRectF OverlayPanel::nativeRect() const
{
    return QRectF(QPointF(placement_.topLeft()), QSizeF(placement_.size()) * nativeScale_);
}

QPointF OverlayPanel::nativePosition(const QWidget* receiver, QPointF local)
{
    if (!receiver)
        return local;
    if (const auto* panel = qobject_cast<const OverlayPanel*>(receiver->window()))
        return panel->toNative(receiver->mapTo(panel, local));
    return receiver->mapToGlobal(local);
}

QPointF OverlayPanel::nativePosition(const QWidget* receiver, const QMouseEvent& event, const PointerPositions* exact)
{
    const QPointF estimate = nativePosition(receiver, event.position());
    if (!exact || !receiver)
        return estimate;
    const auto* panel = qobject_cast<const OverlayPanel*>(receiver->window());
    // A double click reaches a view as its second press.
    const QEvent::Type type = event.type();
    const PointerPositions::Event kind =
        type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ? PointerPositions::Event::press
        : type == QEvent::MouseButtonRelease                                   ? PointerPositions::Event::release
                                                                               : PointerPositions::Event::move;
    // Qt's rounding moves a position by at most half a point either way.
    const double tolerance = (panel ? panel->nativeScale_ : 1.0) * 0.5 + 1.0;
    const std::optional<QPoint> pixel = exact->exact(kind, event.timestamp(), estimate, tolerance);
    return pixel ? QPointF(*pixel) : estimate;
}

QPixmap OverlayPanel::pixmapOf(const Image& image, double scale)
{
    if (image.isNull())
        return {};
    // Screen pixels are opaque, so the premultiplied pixels read as RGB32
    // as they are: one copy into the pixmap, and a plain blit when painting.
    const QImage view = image.toQImage();
    QImage opaque(view.constBits(), view.width(), view.height(), view.bytesPerLine(), QImage::Format_RGB32);
    opaque.setDevicePixelRatio(scale);
    return QPixmap::fromImage(opaque);
}

QImage* OverlayPanel::prepareSurface()
{
    // Only an X11 window keeps one surface for its whole life; a Wayland one
    // changes buffers from frame to frame.
    if (kind_ != OverlayWindows::unmanaged)
        return nullptr;
    winId();
    QBackingStore* store = backingStore();
    if (!store)
        return nullptr;
    store->resize(size());
    QImage* image = imageOf(surfaceDevice());
    if (!image)
        return nullptr;
    // The workers write the surface's bytes as the panel's device pixels, and
    // the views' paints must land on those same pixels; a surface of another
    // size, density or pixel format (a scaled or converting backing store)
    // is left to the ordinary paint.
    const double scale = devicePixelRatioF();
    const bool plain = image->format() == QImage::Format_RGB32 ||
                       image->format() == QImage::Format_ARGB32_Premultiplied;
    if (!plain || image->size() != (QSizeF(size()) * scale).toSize() ||
        !qFuzzyCompare(image->devicePixelRatio(), scale))
        return nullptr;
    return image;
}

QPaintDevice* OverlayPanel::surfaceDevice()
{
    QBackingStore* store = backingStore();
    return store ? store->paintDevice() : nullptr;
}

void OverlayPanel::orderFront()
{
    if (kind_ == OverlayWindows::fullScreen) {
        // The compositor puts a full-screen window on the output it is given.
        if (QScreen* screen = QGuiApplication::screenAt(placement_.center()))
            setScreen(screen);
        showFullScreen();
        return;
    }
    show();
    raise();
}

void OverlayPanel::orderOut()
{
    releaseInput();
    // close(), not hide(): a window that is closing skips Qt's synthetic
    // leave for the view under the pointer, which asks the X server where the
    // pointer is and waits behind the server's repaint of all the panel
    // uncovered (milliseconds at 4K). Nothing else differs: the panel keeps
    // no close handler and is not deleted on close.
    close();
}

void OverlayPanel::retire(std::vector<QPointer<OverlayPanel>> panels, MainQueue& queue)
{
    struct Pages {
        void* data;
        std::size_t bytes;
    };
    std::vector<Pages> pages;
    for (const QPointer<OverlayPanel>& panel : panels) {
        if (!panel)
            continue;
        panel->orderOut();
        // Only an X11 surface is shared memory of the panel's own; the
        // window is hidden, so nothing shows what the window system reads
        // from it after this.
        if (panel->kind_ != OverlayWindows::unmanaged || !panel->windowHandle())
            continue;
        if (QBackingStore* store = panel->backingStore())
            if (QImage* image = imageOf(store->paintDevice()))
                // constBits(): bits() could copy the surface were it shared.
                pages.push_back({const_cast<uchar*>(image->constBits()), std::size_t(image->sizeInBytes())});
    }
    // Whatever becomes of the work, the panels go on the main thread, where
    // the last copy of this is dropped, after the event being delivered.
    auto owned = std::shared_ptr<std::vector<QPointer<OverlayPanel>>>(
        new std::vector<QPointer<OverlayPanel>>(std::move(panels)), [](std::vector<QPointer<OverlayPanel>>* list) {
            for (const QPointer<OverlayPanel>& panel : *list)
                delete panel.data();
            delete list;
        });
    queue.runInBackground(
        [pages = std::move(pages)] {
            for (const Pages& p : pages)
                discardSharedPages(p.data, p.bytes);
        },
        [owned = std::move(owned)] {});
}

bool OverlayPanel::grabInput()
{
    QWindow* window = windowHandle();
    if (!window || !isVisible())
        return false;
    if (kind_ == OverlayWindows::fullScreen) {
        // Nothing can grab there: the focused window has the keyboard, and
        // the pointer is over one of the covers wherever it goes.
        activateWindow();
        grabbed_ = true;
        return true;
    }
    if (!window->setKeyboardGrabEnabled(true))
        return false;
    if (!window->setMouseGrabEnabled(true)) {
        window->setKeyboardGrabEnabled(false);
        return false;
    }
    grabbed_ = true;
    return true;
}

void OverlayPanel::releaseInput()
{
    if (!grabbed_)
        return;
    grabbed_ = false;
    if (kind_ == OverlayWindows::fullScreen)
        return;
    if (QWindow* window = windowHandle()) {
        window->setMouseGrabEnabled(false);
        window->setKeyboardGrabEnabled(false);
    }
}

void OverlayPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (content_)
        content_->setGeometry(rect());
}

// The view lies at (0, 0), so the event's coordinates are already its own.
void OverlayPanel::forward(QEvent* event)
{
    // An event the view leaves unhandled comes back to its parent, this panel.
    if (!content_ || forwarding_) {
        event->ignore();
        return;
    }
    forwarding_ = true;
    QCoreApplication::sendEvent(content_, event);
    forwarding_ = false;
}

void OverlayPanel::mousePressEvent(QMouseEvent* event) { forward(event); }
void OverlayPanel::mouseMoveEvent(QMouseEvent* event) { forward(event); }
void OverlayPanel::mouseReleaseEvent(QMouseEvent* event) { forward(event); }
void OverlayPanel::keyPressEvent(QKeyEvent* event) { forward(event); }

} // namespace quorvel
