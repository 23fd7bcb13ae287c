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
    PreviewThumbView(const Image& image, std::function<void()> onClick);

    static constexpr double cornerRadius = 8.0;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QImage image_;
    QImage scaled_; // image_ at the window's size
    std::function<void()> onClick_;
};

} // namespace quorvel
