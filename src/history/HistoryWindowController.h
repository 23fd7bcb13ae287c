#pragma once

#include "core/LifeToken.h"
#include "core/Result.h"
#include "core/ScaledImage.h"
#include "history/CaptureHistoryStore.h"
#include "history/HistorySearch.h"
#include "platform/Alerts.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QWidget;

namespace quorvel {

class HistoryGridView;
class HistoryItemView;
struct Platform;
class ThumbnailLoader;

// The "Recent Captures" window: the kept captures as a grid, newest first,
// with a footer that sums them up and a button that clears them. Made once and
// kept; every showing and every change lists the folder again. Captures are
// selected as files are in a file manager (Ctrl and Shift clicks, Ctrl+A);
// Delete, "Show in File Manager" and a drag act on the selection.
class HistoryWindowController : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        // Reopens a capture in the markup editor, with the history file it came from.
        std::function<void(const ScaledImage&, const QString& historyFile)> openInEditor;
        // Asks where a copy goes (a save panel); absent when cancelled.
        std::function<std::optional<QString>(const QString& suggestedName)> chooseDestination;
    };

    HistoryWindowController(CaptureHistoryStore& store, Platform& platform, Callbacks callbacks,
                            QObject* parent = nullptr);
    ~HistoryWindowController() override;

    // Brings the window to the front at once, centred on its screen, with the
    // tiles it had; then lists the folder off the main thread and lays the
    // tiles out a few per turn of the event loop, so that a long history
    // never holds the desktop up.
    void showWindow();
    // Lists the folder and lays out every tile now: after a change made from
    // the window itself, which must show at once.
    void reload();
    void clearAll();
    // Decodes off the main thread, then hands the capture to openInEditor.
    void open(const CaptureHistoryStore::Entry& entry);
    void copy(const CaptureHistoryStore::Entry& entry);
    void saveCopy(const CaptureHistoryStore::Entry& entry);
    void remove(const CaptureHistoryStore::Entry& entry);
    void copyText(const CaptureHistoryStore::Entry& entry);
    // Each that is still listed, then one refresh; an alert names the first that resisted.
    void remove(const std::vector<CaptureHistoryStore::Entry>& entries);
    void reveal(const std::vector<CaptureHistoryStore::Entry>& entries);

    // A plain choice selects the one capture; Ctrl adds or takes it away;
    // Shift selects the run from the last one chosen (with Ctrl, adds it).
    void select(const CaptureHistoryStore::Entry& entry, Qt::KeyboardModifiers modifiers);
    void selectAll();
    // In the grid's order.
    std::vector<CaptureHistoryStore::Entry> selection() const;
    // What a command given on this capture acts on: the selection when the
    // capture is part of it, else the capture alone.
    std::vector<CaptureHistoryStore::Entry> targetsOf(const CaptureHistoryStore::Entry& entry) const;
    // The captures' PNGs as files, for a drag into another program.
    static std::unique_ptr<QMimeData> dragData(const std::vector<CaptureHistoryStore::Entry>& entries);

    QWidget* window() const { return window_.get(); }
    const std::vector<CaptureHistoryStore::Entry>& entries() const { return entries_; }
    HistoryGridView* grid() const { return grid_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    QLabel* footerLabel() const { return footerLabel_; }
    ThumbnailLoader& thumbnails() const { return *loader_; }
    QLineEdit* searchField() const { return searchField_; }

    static QString footerText(const std::vector<CaptureHistoryStore::Entry>& entries);
    // Sizes as a file manager shows them: decimal units, "4.2 MB".
    static QString byteCountText(qint64 bytes);
    static Alert clearConfirmation(int count);
    // Copies through a temporary file renamed into place, so a destination
    // that is the source itself keeps its content.
    static Status writeCopy(const QString& source, const QString& destination);
    // Pixels per point recorded in the file's density, at least 1.
    static double scaleOf(double recordedScale);

signals:
    // After a refresh has laid out all its tiles (thumbnails follow).
    void reloaded();
    // When a tile has been given its thumbnail, or learnt it has none.
    void thumbnailSet(HistoryItemView* tile);
    // After the search field's words have filtered the tiles.
    void searched();

private:
    // An alert for a failed step the user asked for; nothing for success.
    void report(const QString& title, const Status& status);
    void buildUI();
    HistoryItemView* makeTile();
    void loadTexts();
    void applySearch();
    void showSelection();
    // Shows a fresh listing: the tiles there are take their new entries at
    // once, the missing ones are made from `from` on, all of them or a turn's worth.
    void apply(std::vector<CaptureHistoryStore::Entry> listed, quint64 generation, bool atOnce);
    void layOutTiles(std::size_t from, quint64 generation, bool atOnce);
    void showEntry(std::size_t index);
    void startDrag(HistoryItemView* tile, const CaptureHistoryStore::Entry& entry);

    CaptureHistoryStore& store_;
    Platform& platform_;
    Callbacks callbacks_;
    std::vector<CaptureHistoryStore::Entry> entries_;
    std::unique_ptr<ThumbnailLoader> loader_;
    std::unique_ptr<QWidget> window_;
    QStackedWidget* pages_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    HistoryGridView* grid_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QLabel* footerLabel_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    std::vector<HistoryItemView*> tiles_;
    QLineEdit* searchField_ = nullptr;
    HistorySearch search_;
    // A tile costs a widget, its first polish and a thumbnail request that
    // asks the disk; a turn stops at a dozen or when it has taken its share.
    static constexpr std::size_t kTilesPerTurn = 12;
    static constexpr qint64 kTurnBudgetMs = 2;
    quint64 generation_ = 0;        // of the latest refresh; older listings and turns give way
    std::vector<QString> selected_; // paths, in the order chosen
    QString anchor_;                // where a Shift choice runs from
    LifeToken life_; // last: queued answers see the controller gone first
};

} // namespace quorvel
