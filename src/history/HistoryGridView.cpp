/*
 * Lays history tiles out in a grid that fits as many columns as the width allows. setTiles and
 * resizeEvent both end in layoutTiles, which applies the rectangles computed by frames. The height
 * comes from places_, which may exceed the number of tiles present, so a parent layout can reserve
 * room early.
 */
#include "HistoryGridView.h"

#include "HistoryItemView.h"

#include <algorithm>

namespace quorvel {

namespace {
constexpr int kTileW = HistoryItemView::kWidth;
constexpr int kTileH = HistoryItemView::kHeight;
} // namespace

HistoryGridView::HistoryGridView(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void HistoryGridView::setTiles(std::vector<HistoryItemView*> tiles, std::size_t places)
{
    tiles_ = std::move(tiles);
    for (HistoryItemView* t : tiles_)
        if (t->parentWidget() != this)
            t->setParent(this);
    layoutTiles();
    places = std::max(places, tiles_.size());
    // Only a changed count can alter the height, so the parent layout is left alone otherwise.
    if (places != places_) {
        places_ = places;
        updateGeometry();
    }
}

int HistoryGridView::columnsFor(int width)
{
    // n tiles need n widths but n - 1 gaps; adding one spacing to the room makes the division come
    // out even.
    return std::max(1, (width - 2 * kInset + kSpacing) / (kTileW + kSpacing));
}

std::vector<QRect> HistoryGridView::frames(int width, int count)
{
    std::vector<QRect> out;
    out.reserve(std::size_t(std::max(count, 0)));
    const int columns = columnsFor(width);
    const int room = width - 2 * kInset - columns * kTileW;
    // With one column there is no gap to widen; the tile stays at the left inset.
    const double gap = columns > 1 ? std::max<double>(kSpacing, double(room) / (columns - 1)) : 0;
    for (int i = 0; i < count; ++i) {
        const int column = i % columns, row = i / columns;
        // Rounding the whole offset keeps errors from adding up: 51 points of room over three
        // columns make gaps of 25.5, and the third tile still ends exactly at the right inset.
        const int x = kInset + int(column * (kTileW + gap) + 0.5);
        const int y = kInset + row * (kTileH + kSpacing);
        out.emplace_back(x, y, kTileW, kTileH);
    }
    return out;
}

int HistoryGridView::heightForWidth(int width) const
{
    const int count = int(places_);
    if (count == 0)
        return 2 * kInset;
    // Rounds up: 7 places in 3 columns give (7 + 2) / 3 = 3 rows.
    const int rows = (count + columnsFor(width) - 1) / columnsFor(width);
    return 2 * kInset + rows * kTileH + (rows - 1) * kSpacing;
}

QSize HistoryGridView::sizeHint() const
{
    const int w = 2 * kInset + kTileW;
    return {w, heightForWidth(w)};
}

void HistoryGridView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

void HistoryGridView::layoutTiles()
{
    const std::vector<QRect> f = frames(width(), int(tiles_.size()));
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->setGeometry(f[i]);
        // Giving a widget a new parent hides it, so it has to be shown again.
        tiles_[i]->show();
    }
}

} // namespace quorvel
