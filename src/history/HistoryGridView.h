#pragma once

#include <QRect>
#include <QWidget>

#include <vector>

namespace quorvel {

class HistoryItemView;

// The tiles in rows, 14 points in from every side, at least 12 points apart;
// the room left in a row is shared out between its gaps so the columns line up.
class HistoryGridView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 14;
    static constexpr int kSpacing = 12;

    explicit HistoryGridView(QWidget* parent = nullptr);

    // Shows these tiles in this order; the grid does not own them. It is made
    // tall enough for `places` of them (never fewer than given), so that tiles
    // still to come are added below without the grid, and what is in view,
    // being laid out and drawn again.
    void setTiles(std::vector<HistoryItemView*> tiles, std::size_t places = 0);
    const std::vector<HistoryItemView*>& tiles() const { return tiles_; }

    static int columnsFor(int width);
    // The frames of `count` tiles in a grid `width` points wide.
    static std::vector<QRect> frames(int width, int count);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutTiles();

    std::vector<HistoryItemView*> tiles_;
    std::size_t places_ = 0;
};

} // namespace quorvel
