#pragma once

#include "core/Image.h"

#include <QWidget>

#include <functional>

namespace quorvel {

// The thumbnail window's content: the capture in a rounded, bordered frame
// that opens the editor on a click.
class PreviewThumbView : public QWidget {
    Q_OBJECT
public:
    // `prepared`, when it has the size the window will want, saves scaling
    // the capture on the main thread.
    PreviewThumbView(const Image& image, std::function<void()> onClick, QImage prepared = {});

    // Another capture in the same window, so that a thumbnail does not cost
    // a new window each time; an empty image lets the last capture go.
    void setPicture(const Image& image, QImage prepared = {});

    // The capture scaled to exactly `target` pixels (of the same proportions):
    // a fast sampling to four times the size, then a smooth pass. Safe on any thread.
    static QImage scaledPicture(const QImage& source, QSize target);

    static constexpr double cornerRadius = 8.0;

    // What the context menu's "Pin" does.
    void setPinHandler(std::function<void()> onPin) { onPin_ = std::move(onPin); }
    // What the pointer's coming onto the thumbnail sets off.
    void setHoverHandler(std::function<void()> onHover) { onHover_ = std::move(onHover); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;

private:
    void fitPicture();
    // The picture and the window's shape, in the device pixels of its screen.
    void reshape();

    QImage image_;
    QImage scaled_; // image_ at the window's size
    QImage prepared_;
    std::function<void()> onClick_;
    std::function<void()> onPin_;
    std::function<void()> onHover_;
};

} // namespace quorvel
