#include "WindowSurfaceWarmup.h"

#include "core/BackgroundRunner.h"
#include "core/FreshPages.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <mutex>

namespace quorvel {

// The surface's memory, and whether it may still be touched: the worker
// holds the lock while it faults the pages in, the owner takes it to end that.
struct WindowSurfaceWarmup::Pages {
    std::mutex mutex;
    std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    QImage view; // the surface's pixels, where they are drawn into
    bool drawn = false;
};

WindowSurfaceWarmup::~WindowSurfaceWarmup()
{
    if (!pages_)
        return;
    std::lock_guard lock(pages_->mutex);
    pages_->data = nullptr;
    pages_->view = QImage();
}

void WindowSurfaceWarmup::start(QWidget& window, BackgroundRunner& runner, Draw draw,
                                std::function<void(const QImage* drawn)> ready)
{
    QImage* surface = nullptr;
    window.winId(); // the native window, and with it the backing store
    if (QBackingStore* store = window.backingStore()) {
        store->resize(window.size());
        // Where Qt scales the window's paint, the image it paints into is
        // made at the first paint: there is none yet.
        QPaintDevice* device = store->paintDevice();
        if (device && device->devType() == QInternal::Image)
            surface = static_cast<QImage*>(device);
    }
    if (!surface || surface->isNull()) {
        ready(nullptr);
        return;
    }
    pages_ = std::make_shared<Pages>();
    // constBits(): bits() would copy a shared image rather than reach the surface.
    pages_->data = const_cast<std::uint8_t*>(surface->constBits());
    pages_->bytes = std::size_t(surface->sizeInBytes());
    // Drawn into only where its pixels are the window's own, one for one.
    if (draw && surface->size() == window.size() && surface->devicePixelRatio() == 1.0)
        pages_->view = QImage(pages_->data, surface->width(), surface->height(), surface->bytesPerLine(),
                              surface->format());
    inProgress_ = true;
    runner.runInBackground(
        [pages = pages_, draw = std::move(draw)] {
            std::lock_guard lock(pages->mutex);
            if (!pages->data)
                return;
            faultIn(pages->data, pages->bytes, PageContents::keep);
            if (!pages->view.isNull()) {
                draw(pages->view);
                pages->drawn = true;
            }
        },
        [this, pages = pages_, ready = std::move(ready)] {
            // Gone with its owner: the owner cleared the pages first.
            if (!pages->data)
                return;
            inProgress_ = false;
            ready(pages->drawn ? &pages->view : nullptr);
        });
}

} // namespace quorvel
