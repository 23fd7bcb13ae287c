#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace quorvel {

class FirstMouseButton;

// The scrolling panel's content: title, progress, warning, Cancel and Done
// on a translucent black rounded card of 300 × 117 points.
class ScrollHUDView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 117;

    explicit ScrollHUDView(QWidget* parent = nullptr);

    std::function<void()> onEscape;
    std::function<void()> onCancel;
    std::function<void()> onDone;

    QLabel* statusLabel() const { return status_; }
    QLabel* hintLabel() const { return hint_; }
    FirstMouseButton* cancelButton() const { return cancel_; }
    FirstMouseButton* doneButton() const { return done_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* status_;
    QLabel* hint_;
    FirstMouseButton* cancel_;
    FirstMouseButton* done_;
};

} // namespace quorvel
