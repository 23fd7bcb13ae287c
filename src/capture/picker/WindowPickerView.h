#pragma once

#include "capture/overlay/PrefilledFrame.h"
#include "platform/ScreenCaptureService.h"
#include "platform/Screens.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class WindowPickerController;

// One screen of the window picker: a light wash, and the window under the
// pointer framed in the accent colour with its application and title.
class WindowPickerView : public QWidget {
    Q_OBJECT
public:
    // `backdrop` is the screen as it was when the picker began; without a
    // compositing manager a window cannot be see-through, so the wash lies on it.
    WindowPickerView(WindowPickerController* picker, const Screen& screen, double primaryScreenMaxY,
                     QPixmap backdrop = {});

    const Screen& screen() const { return screen_; }
    const std::optional<WindowInfo>& highlighted() const { return highlighted_; }
    // True when the view changed and asked to be redrawn.
    bool setHighlighted(const std::optional<WindowInfo>& window);

    // The work that paints the washed backdrop straight into the window's
    // surface, off the main thread; empty unless the surface matches the
    // backdrop pixel for pixel.
    std::function<void()> prefill(QImage& surface);
    const QRegion& unchanged() const { return frame_.unchanged(); }

    // A window-list frame in this view's coordinates (points, y down).
    static QRectF highlightRect(const Rect& windowFrame, double primaryScreenMaxY, const Screen& screen);
    static QString captionText(const WindowInfo& window);
    static QFont captionFont();
    // The caption's bubble and its one-line text rectangle, centred on the highlight.
    struct Caption {
        QRectF bubble;
        QRectF text;
    };
    static Caption captionLayout(const QRectF& highlight, const QSizeF& text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The view shows no focus, so gaining or losing it repaints nothing.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}

private:
    QPointer<WindowPickerController> picker_;
    Screen screen_;
    double primaryScreenMaxY_;
    QPixmap backdrop_;
    std::optional<WindowInfo> highlighted_;
    PrefilledFrame frame_;
};

} // namespace quorvel
