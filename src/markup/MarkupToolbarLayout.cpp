/*
 * Arranges the bar's controls in rows of fixed height, with the items from split_ onwards as one
 * block at the right. Measuring and placing share arrange(), so the height promised for a width is
 * the height used. Items are skipped while empty, as those of hidden widgets are. The layout owns
 * its items, and split_ must follow whenever one before it is taken out.
 */
#include "MarkupToolbarLayout.h"

#include <QWidget>

#include <algorithm>

namespace quorvel {

MarkupToolbarLayout::MarkupToolbarLayout(QWidget* parent) : QLayout(parent) {}

MarkupToolbarLayout::~MarkupToolbarLayout()
{
    // takeAt gives null once the list is empty, which ends the loop. Deleting an item leaves its
    // widget alone, as that belongs to its parent.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void MarkupToolbarLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

QLayoutItem* MarkupToolbarLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* MarkupToolbarLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    // Keeps the split before the same item: with a split at 6, taking item 2 makes it 5, while
    // taking item 6 leaves it.
    if (split_ > index)
        --split_;
    invalidate();
    return items_.takeAt(index);
}

// Spacing is counted only between visible items. Without a split the loop never starts and the
// width is 0.
int MarkupToolbarLayout::rightWidth() const
{
    int width = 0;
    for (int i = std::max(split_, 0); split_ >= 0 && i < items_.size(); ++i)
        if (!items_[i]->isEmpty())
            width += (width > 0 ? spacing() : 0) + items_[i]->sizeHint().width();
    return width;
}

QSize MarkupToolbarLayout::sizeHint() const
{
    // One row, with room between the two groups as a stretch would leave.
    const QMargins m = contentsMargins();
    int width = 0;
    for (int i = 0; i < items_.size() && (split_ < 0 || i < split_); ++i)
        if (!items_[i]->isEmpty())
            width += (width > 0 ? spacing() : 0) + items_[i]->sizeHint().width();
    width += 2 * spacing() + rightWidth();
    return {m.left() + width + m.right(), m.top() + kRowHeight + m.bottom()};
}

QSize MarkupToolbarLayout::minimumSize() const
{
    // As narrow as the widest control, or the right-hand group, which stays
    // whole; as low as one row, as the rows of a width are its height for it.
    const QMargins m = contentsMargins();
    int widest = rightWidth();
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            widest = std::max(widest, item->sizeHint().width());
    return {m.left() + widest + m.right(), m.top() + kRowHeight + m.bottom()};
}

int MarkupToolbarLayout::heightForWidth(int width) const
{
    // The zero height does no harm, as arrange() reads only the width and the position.
    return arrange(QRect(0, 0, width, 0), false);
}

void MarkupToolbarLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int MarkupToolbarLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int row = 0, x = area.left();
    bool rowEmpty = true;
    const auto place = [&](QLayoutItem* item, int left) {
        const QSize size = item->sizeHint();
        if (apply)
            item->setGeometry(QRect(QPoint(left, area.top() + row * kRowHeight + (kRowHeight - size.height()) / 2), size));
    };
    const int end = split_ >= 0 ? split_ : int(items_.size());
    for (int i = 0; i < end; ++i) {
        QLayoutItem* item = items_[i];
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        // QRect::right() is the last pixel inside, hence the + 1. In an area 500 wide with spacing
        // 10, items of 336 and 150 end at 496, and one of 72 would end at 578, so it starts the
        // next row. An item too wide for any row still gets placed, because an empty row is never
        // skipped.
        if (!rowEmpty && x + spacing() + w > area.right() + 1) {
            ++row;
            x = area.left();
            rowEmpty = true;
        }
        if (!rowEmpty)
            x += spacing();
        place(item, x);
        x += w;
        rowEmpty = false;
    }
    const int right = rightWidth();
    if (right > 0) {
        // Beside the last controls when there is room, with a gap a stretch would leave; else a row of its own.
        if (!rowEmpty && x + 2 * spacing() + right > area.right() + 1)
            ++row;
        // Counted back from the right edge, so the last item ends flush with it.
        int at = area.right() + 1 - right;
        for (int i = split_; i < items_.size(); ++i) {
            if (items_[i]->isEmpty())
                continue;
            place(items_[i], at);
            at += items_[i]->sizeHint().width() + spacing();
        }
    }
    const QMargins m = contentsMargins();
    return m.top() + (row + 1) * kRowHeight + m.bottom();
}

} // namespace quorvel
