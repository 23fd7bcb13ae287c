#pragma once

#include <QColor>
#include <QPushButton>

namespace quorvel {

// A flat button of the scrolling panel. The panel never takes the keyboard
// focus (the scrolled program keeps it), so the button must act on the one
// click that reaches it, and it shows the pointing hand over its whole area.
class FirstMouseButton : public QPushButton {
    Q_OBJECT
public:
    FirstMouseButton(const QString& title, QColor background, QColor text, bool semibold, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor background_;
    QColor text_;
};

} // namespace quorvel
