#pragma once

#include "history/CaptureHistoryStore.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <optional>

class QMenu;

namespace quorvel {

// One tile of the history grid: the capture's thumbnail, whole and with its
// aspect kept, above its date and time in the user's locale. A click asks to
// open it, with Ctrl or Shift to change the selection instead, a drag to hand
// it to another program; the context menu offers the other commands.
class HistoryItemView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;

    explicit HistoryItemView(QWidget* parent = nullptr);

    // Shows `entry` with no thumbnail yet.
    void configure(const CaptureHistoryStore::Entry& entry);
    // A null image leaves the thumbnail empty.
    void setThumbnail(const QImage& image);
    const std::optional<CaptureHistoryStore::Entry>& entry() const { return entry_; }
    const QImage& thumbnail() const { return thumbnail_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    // Where the thumbnail is drawn, in the tile's own coordinates.
    QRect thumbnailArea() const;
    // The thumbnail's size in device pixels: what the decoder is asked for.
    QSize thumbnailPixelSize() const;
    static QString captionText(const QDateTime& date);
    // The words a search found in this capture, shown in place of its date; empty for the date.
    void setMatch(const QString& words);
    const QString& match() const { return match_; }

    // The context menu, its actions wired to this tile's signals.
    std::unique_ptr<QMenu> makeContextMenu();

signals:
    void openRequested(const CaptureHistoryStore::Entry& entry);
    void copyRequested(const CaptureHistoryStore::Entry& entry);
    void saveCopyRequested(const CaptureHistoryStore::Entry& entry);
    void deleteRequested(const CaptureHistoryStore::Entry& entry);
    void copyTextRequested(const CaptureHistoryStore::Entry& entry);
    void revealRequested(const CaptureHistoryStore::Entry& entry);
    // A press or click that changes the selection, with the keys held.
    void selectRequested(const CaptureHistoryStore::Entry& entry, Qt::KeyboardModifiers modifiers);
    void dragRequested(const CaptureHistoryStore::Entry& entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QRect captionArea() const;
    QPixmap backdrop() const;

    std::optional<CaptureHistoryStore::Entry> entry_;
    QString caption_;
    QString match_;
    QImage thumbnail_;
    bool selected_ = false;
    std::optional<QPoint> pressedAt_; // a left press that may still become a click or a drag
};

} // namespace quorvel
