#pragma once

#include <QWidget>

namespace quorvel {

class ScrollHUDView;

// The floating window of the scrolling panel: above other windows, shown
// without taking the focus from the program being scrolled, on every
// desktop, with its own shadow under the card.
class ScrollHUDPanel : public QWidget {
    Q_OBJECT
public:
    ScrollHUDPanel();
    ScrollHUDView* view() const { return view_; }

private:
    ScrollHUDView* view_;
};

} // namespace quorvel
