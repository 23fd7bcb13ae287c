#pragma once

#include <QLayout>
#include <QList>

namespace quorvel {

// The editor's bar as rows: the controls from the left in their order, and
// the ones after the split (More, Share, Copy, Save, Done) kept together at
// the right. Where the width runs out a control goes on to the next row, so
// on a monitor narrower than the bar every control still shows, Done last
// and on the right.
class MarkupToolbarLayout : public QLayout {
public:
    static constexpr int kRowHeight = 36;

    explicit MarkupToolbarLayout(QWidget* parent);
    ~MarkupToolbarLayout() override;

    // What is added from now on belongs to the right-hand group.
    void addSplit() { split_ = int(items_.size()); }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the visible items out in `rect` (only measuring unless `apply`);
    // returns the height they take, margins included.
    int arrange(const QRect& rect, bool apply) const;
    int rightWidth() const;

    QList<QLayoutItem*> items_;
    int split_ = -1;
};

} // namespace quorvel
