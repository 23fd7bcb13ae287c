/*
 * Runs the window of recent captures: it lists the store, shows one tile per entry and carries out
 * what the tiles ask for. A listing reaches the screen through apply, which reuses tiles, starts
 * loading missing texts and lets layOutTiles add the remaining tiles, over several turns of the
 * event loop if need be. tiles_[i] shows entries_[i], and generation_ tells a listing or a layout
 * turn that a newer one has replaced it. The selection is kept as paths, so it survives a new
 * listing. Commands that change the folder finish with reload, and failures they report come after
 * it.
 */
#include "HistoryWindowController.h"

#include "HistoryGridView.h"
#include "HistoryItemView.h"
#include "ThumbnailLoader.h"

#include "codec/Png.h"
#include "core/AtomicFile.h"
#include "platform/AlertPresenter.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <QAction>
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
const QString kEmptyText = QStringLiteral(
    "No captures yet.\n\nEvery screenshot you take lands here automatically, so you can get it back after copying "
    "something else over it.");

// Zero takes the "s" as well: "0 captures", "1 capture", "2 captures".
QString plural(qsizetype n)
{
    return n == 1 ? QString() : QStringLiteral("s");
}

// The widget's own text colour at 55% opacity, so it suits a light or a dark palette alike.
QColor secondaryText(const QWidget& w)
{
    QColor c = w.palette().color(QPalette::WindowText);
    c.setAlphaF(0.55);
    return c;
}
} // namespace

HistoryWindowController::HistoryWindowController(CaptureHistoryStore& store, Platform& platform, Callbacks callbacks,
                                                 QObject* parent)
    : QObject(parent),
      store_(store),
      platform_(platform),
      callbacks_(std::move(callbacks)),
      loader_(std::make_unique<ThumbnailLoader>())
{
    // Nothing is listed yet: the grid stays without tiles until showWindow or reload brings in the
    // entries.
    buildUI();
}

// The window goes first: its tiles are the receivers of the loader's answers.
HistoryWindowController::~HistoryWindowController()
{
    window_.reset();
    loader_.reset();
}

void HistoryWindowController::buildUI()
{
    // CustomizeWindowHint drops the default title bar buttons, so only those named here appear;
    // there is none to minimise the window.
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                     Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    window_->setObjectName(QStringLiteral("historyWindow"));
    window_->setWindowTitle(QStringLiteral("Recent Captures"));
    window_->resize(720, 480);
    window_->setMinimumSize(420, 320);

    grid_ = new HistoryGridView;
    scroll_ = new QScrollArea;
    // The scroll area takes ownership of the grid and, being resizable, keeps it as wide as the
    // viewport. With the vertical bar always on, that width does not jump when a search shortens
    // the grid.
    scroll_->setWidget(grid_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    emptyLabel_ = new QLabel(kEmptyText);
    emptyLabel_->setWordWrap(true);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setFixedWidth(340);
    // Taken once here and used again for the footer below, so both texts have the same muted
    // colour.
    QPalette pal = emptyLabel_->palette();
    pal.setColor(QPalette::WindowText, secondaryText(*emptyLabel_));
    emptyLabel_->setPalette(pal);
    auto* emptyPage = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->addWidget(emptyLabel_, 0, Qt::AlignCenter);

    // The order matters: apply switches pages by number, 0 for the grid and 1 for the empty
    // message.
    pages_ = new QStackedWidget;
    pages_->addWidget(scroll_);
    pages_->addWidget(emptyPage);

    footerLabel_ = new QLabel;
    QFont small = footerLabel_->font();
    small.setPixelSize(11);
    footerLabel_->setFont(small);
    footerLabel_->setPalette(pal);
    clearButton_ = new QPushButton(QStringLiteral("Clear History\u2026"));
    clearButton_->setAutoDefault(false);
    connect(clearButton_, &QPushButton::clicked, this, &HistoryWindowController::clearAll);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 0, 14, 12);
    footer->addWidget(footerLabel_);
    footer->addStretch(1);
    footer->addWidget(clearButton_);

    searchField_ = new QLineEdit;
    searchField_->setPlaceholderText(QStringLiteral("Search Text"));
    // The clear button shows only over text, and enabling it looks its icon up
    // in the icon theme, milliseconds the first time: that waits for a word.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty() && !searchField_->isClearButtonEnabled())
            searchField_->setClearButtonEnabled(true);
        applySearch();
    });
    auto* top = new QHBoxLayout;
    top->setContentsMargins(14, 12, 14, 0);
    top->addWidget(searchField_);
    // Keys as in a file manager; a text field with the focus takes them first.
    auto* selectAllAction = new QAction(window_.get());
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    connect(selectAllAction, &QAction::triggered, this, &HistoryWindowController::selectAll);
    auto* deleteAction = new QAction(window_.get());
    deleteAction->setShortcut(QKeySequence::Delete);
    connect(deleteAction, &QAction::triggered, this, [this] { remove(selection()); });
    // A shortcut works only once its action belongs to a widget. Added to the window, with the
    // default shortcut context, these two answer wherever the focus is inside it.
    window_->addActions({selectAllAction, deleteAction});

    // Installing the layout makes the window the parent of the widgets placed in it, directly or
    // through nested layouts. The raw member pointers therefore stay valid just as long as window_
    // does.
    auto* content = new QVBoxLayout(window_.get());
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(8);
    content->addLayout(top);
    content->addWidget(pages_, 1);
    content->addLayout(footer);
}

void HistoryWindowController::showWindow()
{
    // Listed by a copy of the store, which owns nothing but its folder's name:
    // the work may outlast this window at quit.
    const quint64 generation = ++generation_;
    // Shared by both functions below: the background one fills it and the second empties it, and
    // whichever ends last frees it.
    auto listed = std::make_shared<std::vector<CaptureHistoryStore::Entry>>();
    platform_.mainQueue.runInBackground([listed, store = store_] { *listed = store.entries(); },
                                        [this, alive = life_.watch(), listed, generation] {
                                            // alive is tested first, since generation_ may be read
                                            // only while the controller exists. A listing
                                            // overtaken by a reload or another showing is dropped,
                                            // so an older state of the folder cannot replace a
                                            // newer one.
                                            if (alive && generation == generation_)
                                                apply(std::move(*listed), generation, false);
                                        });
    platform_.workspace.activateSelf();
    // Each showing centres the window on its screen's available area, wherever it was left the
    // last time.
    if (QScreen* screen = window_->screen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// Creates a tile with its signals connected but no entry; showEntry gives it one. Open, copy, save
// a copy and copy text act on the one capture, while delete, reveal and drag widen to the whole
// selection through targetsOf.
HistoryItemView* HistoryWindowController::makeTile()
{
    auto* tile = new HistoryItemView(grid_);
    connect(tile, &HistoryItemView::openRequested, this, &HistoryWindowController::open);
    connect(tile, &HistoryItemView::copyRequested, this, &HistoryWindowController::copy);
    connect(tile, &HistoryItemView::saveCopyRequested, this, &HistoryWindowController::saveCopy);
    // targetsOf returns copies, so the list stays intact while remove reloads the grid and gives
    // tiles other entries.
    connect(tile, &HistoryItemView::deleteRequested, this,
            [this](const CaptureHistoryStore::Entry& entry) { remove(targetsOf(entry)); });
    connect(tile, &HistoryItemView::revealRequested, this,
            [this](const CaptureHistoryStore::Entry& entry) { reveal(targetsOf(entry)); });
    connect(tile, &HistoryItemView::selectRequested, this, &HistoryWindowController::select);
    connect(tile, &HistoryItemView::dragRequested, this,
            [this, tile](const CaptureHistoryStore::Entry& entry) { startDrag(tile, entry); });
    connect(tile, &HistoryItemView::copyTextRequested, this, &HistoryWindowController::copyText);
    return tile;
}

void HistoryWindowController::reload()
{
    // Lists the folder in this call and lays out every tile before returning, so callers see the
    // result of what they just changed. The raised generation_ also cancels a background listing
    // or a layout still under way.
    apply(store_.entries(), ++generation_, true);
}

void HistoryWindowController::apply(std::vector<CaptureHistoryStore::Entry> listed, quint64 generation, bool atOnce)
{
    entries_ = std::move(listed);
    // Tiles are reused; spare ones go once the event that led here has ended,
    // since it may be one of their own menu commands.
    while (tiles_.size() > entries_.size()) {
        tiles_.back()->hide();
        tiles_.back()->deleteLater();
        tiles_.pop_back();
    }
    // Only the tiles that already exist are refreshed here. Entries beyond them get theirs in
    // layOutTiles, which starts at tiles_.size(): with 12 tiles and 30 entries, it begins at index
    // 12.
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        showEntry(i);
    // What is no longer listed leaves the selection.
    std::erase_if(selected_, [this](const QString& path) {
        return std::none_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.path == path; });
    });
    pages_->setCurrentIndex(entries_.empty() ? 1 : 0);
    footerLabel_->setText(footerText(entries_));
    loadTexts();
    layOutTiles(tiles_.size(), generation, atOnce);
}

// Adds tiles from index `from` on, either all in one go or a few per turn, so that a long history
// does not hold up the window. Each unfinished turn queues the next, and the last one emits
// reloaded, even when there was no tile to add.
void HistoryWindowController::layOutTiles(std::size_t from, quint64 generation, bool atOnce)
{
    // A newer listing has taken over: `from` belongs to the old entries_, and the newer one runs
    // its own turns.
    if (generation != generation_)
        return;
    // The top of the grid first, so the tiles in view are the first asked for.
    QElapsedTimer spent;
    spent.start();
    std::size_t end = from;
    // The test end == from lets the first tile through whatever the clock says, so each turn makes
    // progress. After it, a turn ends at kTilesPerTurn tiles or once kTurnBudgetMs has passed,
    // whichever comes first.
    while (end < entries_.size() &&
           (atOnce || end == from || (end - from < kTilesPerTurn && spent.elapsed() < kTurnBudgetMs))) {
        tiles_.push_back(makeTile());
        showEntry(end++);
    }
    // Repeated every turn, because the new tiles have neither their selection mark nor their place
    // in the grid yet; applySearch hands them to the grid and hides those that do not match.
    showSelection();
    applySearch();
    // A zero timer lets waiting events, such as input and painting, run between turns. With `this`
    // as its context, it does not fire once the controller is gone.
    if (end < entries_.size())
        QTimer::singleShot(0, this, [this, end, generation] { layOutTiles(end, generation, false); });
    else
        emit reloaded();
}

// Expects index to be valid in both tiles_ and entries_, which is why layOutTiles pushes the tile
// before calling it.
void HistoryWindowController::showEntry(std::size_t index)
{
    HistoryItemView* tile = tiles_[index];
    const CaptureHistoryStore::Entry& entry = entries_[index];
    // A tile that shows this entry already keeps its thumbnail, or the one on its way.
    if (tile->entry() == entry)
        return;
    tile->configure(entry);
    // The path is copied into the callback, since entries_ may have been replaced by the time the
    // picture arrives.
    loader_->request(entry.path, tile->thumbnailPixelSize(), tile, [this, tile, path = entry.path](const QImage& image) {
        // The tile may show another capture by now.
        if (tile->entry() && tile->entry()->path == path) {
            tile->setThumbnail(image);
            emit thumbnailSet(tile);
        }
    });
}

void HistoryWindowController::loadTexts()
{
    QStringList all, missing;
    for (const CaptureHistoryStore::Entry& entry : entries_) {
        all << entry.path;
        if (!search_.hasText(entry.path))
            missing << entry.path;
    }
    // Done before the early return, so that texts of captures no longer listed go even when there
    // is nothing new to load.
    search_.retain(all);
    if (missing.isEmpty())
        return;
    // Texts recognised since are picked up by the next showing.
    auto texts = std::make_shared<std::vector<std::pair<QString, HistorySearch::Text>>>();
    platform_.mainQueue.runInBackground([texts, missing] { *texts = HistorySearch::loadTexts(missing); },
                                        [this, alive = life_.watch(), texts] {
                                            if (!alive)
                                                return;
                                            // A capture may have left the list while its text was
                                            // being read; its text is then stored all the same,
                                            // and the next call's retain drops it.
                                            for (auto& [path, text] : *texts)
                                                search_.setText(path, std::move(text));
                                            applySearch();
                                        });
}

// Brings the tiles in line with the search field. It runs on each change of the query, after each
// turn of the layout and when texts arrive, so a capture can join the results once its text is
// loaded.
void HistoryWindowController::applySearch()
{
    const QStringList words = HistorySearch::queryWords(searchField_->text());
    std::vector<HistoryItemView*> shown;
    for (HistoryItemView* tile : tiles_) {
        const QString path = tile->entry() ? tile->entry()->path : QString();
        const bool match = search_.matches(path, words);
        tile->setVisible(match);
        // With a blank query matchingWords returns nothing, so the tile goes back to showing its
        // date.
        tile->setMatch(match ? search_.matchingWords(path, words).join(QLatin1Char(' ')) : QString());
        if (match)
            shown.push_back(tile);
    }
    // With no words every capture is shown: room is made for those still to come.
    grid_->setTiles(shown, words.isEmpty() ? entries_.size() : shown.size());
    emit searched();
}

// Reads the text from disk again instead of asking search_, so a text recognised after the window
// was last filled can be copied too.
void HistoryWindowController::copyText(const CaptureHistoryStore::Entry& entry)
{
    auto texts = std::make_shared<std::vector<std::pair<QString, HistorySearch::Text>>>();
    platform_.mainQueue.runInBackground([texts, path = entry.path] { *texts = HistorySearch::loadTexts({path}); },
                                        [this, alive = life_.watch(), texts] {
                                            if (!alive)
                                                return;
                                            // loadTexts leaves out an entry whose document it
                                            // cannot read, so an empty result means there is no
                                            // text to copy.
                                            if (texts->empty()) {
                                                report(QStringLiteral("Could Not Copy the Text"),
                                                       Status(Error{"Its text has not been recognised yet."}));
                                                return;
                                            }
                                            // The original text goes out, not the folded form,
                                            // which has lost its case and accents.
                                            platform_.pasteboard.clearAndWrite(
                                                {PasteboardItem{{{PasteboardType::text, texts->front().second.original.toUtf8()}}}});
                                        });
}

QString HistoryWindowController::footerText(const std::vector<CaptureHistoryStore::Entry>& entries)
{
    if (entries.empty())
        return QStringLiteral("Captures are kept here automatically \u2014 the last %1.")
            .arg(CaptureHistoryStore::maxItems);
    qint64 total = 0;
    for (const auto& e : entries)
        total += e.bytes;
    // The last two values are filled in by one call, which replaces both markers in a single pass.
    // Three captures of 4,200,000 bytes in all give "3 captures", then "4.2 MB".
    return QStringLiteral("%1 capture%2 \u00b7 %3 \u00b7 kept on this computer only")
        .arg(entries.size())
        .arg(plural(qsizetype(entries.size())), byteCountText(total));
}

// Counts in thousands, not 1024s, and writes the number in the user's locale. Below 1000 the exact
// number of bytes is given.
QString HistoryWindowController::byteCountText(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr Unit units[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}};
    double value = double(bytes) / 1000;
    std::size_t u = 0;
    // The unit is chosen by the rounded value, or 999,500 bytes would read "1000 KB". Here 999.5
    // rounds to 1000, so the value becomes 0.9995 in the next unit, rounds to 1.0 with one
    // decimal, and reads "1 MB".
    auto rounded = [&] { return std::round(value * std::pow(10, units[u].decimals)) / std::pow(10, units[u].decimals); };
    while (u + 1 < std::size(units) && rounded() >= 1000) {
        value /= 1000;
        ++u;
    }
    QString number = QLocale().toString(rounded(), 'f', units[u].decimals);
    // "4 MB", not "4.0 MB".
    const QString point = QLocale().decimalPoint();
    // Only digits after the decimal point may be trimmed; without this test "100 KB" would lose
    // its zeros. "2.50" becomes "2.5", and "2.00" loses its zeros and then the point.
    if (units[u].decimals > 0 && number.contains(point)) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QLatin1String(units[u].name);
}

// The order of the buttons is part of the contract: clearAll takes the first one as consent, so
// "Clear" has to stay in front.
Alert HistoryWindowController::clearConfirmation(int count)
{
    return Alert{QStringLiteral("Clear capture history?"),
                 QStringLiteral("This deletes the %1 capture%2 kept inside Quorvel. Screenshots you already saved to "
                                "your own folder are not touched.")
                     .arg(count)
                     .arg(plural(count)),
                 {QStringLiteral("Clear"), QStringLiteral("Cancel")},
                 AlertStyle::warning};
}

void HistoryWindowController::clearAll()
{
    if (entries_.empty())
        return;
    // Any answer but the first button, "Clear", leaves the history as it is.
    if (platform_.alerts.runModal(clearConfirmation(int(entries_.size()))) != ModalResponse::alertFirstButtonReturn)
        return;
    const Status removed = store_.removeAll();
    // Reloads whether or not the removal succeeded, as part of the files may be gone. The alert
    // comes last, over a grid that already shows what is left.
    reload();
    report(QStringLiteral("Could Not Clear the History"), removed);
}

double HistoryWindowController::scaleOf(double recordedScale)
{
    // A recorded scale below 1, such as 0 or 0.5, counts as 1; a scale of 2 stays 2.
    return std::max(1.0, recordedScale);
}

void HistoryWindowController::open(const CaptureHistoryStore::Entry& entry)
{
    // Stays empty if the file cannot be opened or decoded, and the editor is then not called.
    // Reading and decoding happen in the background, so a large capture does not block the window.
    auto decoded = std::make_shared<std::optional<ScaledImage>>();
    platform_.mainQueue.runInBackground(
        [decoded, path = entry.path] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return;
            // The encoded bytes are handed on together with the decoded image, shared rather than
            // copied.
            auto bytes = std::make_shared<const QByteArray>(file.readAll());
            auto png = Png::decode(*bytes);
            if (!png)
                return;
            *decoded = ScaledImage{png->image, scaleOf(png->scale), std::move(bytes)};
        },
        [this, alive = life_.watch(), decoded, path = entry.path] {
            if (alive && *decoded && callbacks_.openInEditor)
                callbacks_.openInEditor(**decoded, path);
        });
}

void HistoryWindowController::copy(const CaptureHistoryStore::Entry& entry)
{
    // The file's own bytes, density and all; nothing is decoded or re-encoded.
    QFile file(entry.path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // Only a file that starts with the PNG signature is offered as PNG; otherwise the clipboard
    // keeps what it held, since clearAndWrite has not been reached.
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return;
    platform_.pasteboard.clearAndWrite({PasteboardItem{{{PasteboardType::png, bytes}}}});
}

Status HistoryWindowController::writeCopy(const QString& source, const QString& destination)
{
    // Read whole before anything is written: the destination may be the source.
    QFile in(source);
    const auto unreadable = [&in] {
        return Error{QStringLiteral("The capture could not be read: %1.").arg(in.errorString()).toStdString()};
    };
    if (!in.open(QIODevice::ReadOnly))
        return unreadable();
    const QByteArray bytes = in.readAll();
    // A read can stop early, so the number of bytes is compared with the file's size as well; a
    // truncated copy is never written.
    if (in.error() != QFileDevice::NoError || bytes.size() != in.size())
        return unreadable();
    return AtomicFile::write(bytes, destination);
}

// Says nothing on success, so callers can pass on a status without testing it first.
void HistoryWindowController::report(const QString& title, const Status& status)
{
    if (!status)
        showAlert(platform_.workspace, platform_.alerts, title, QString::fromStdString(status.error().description));
}

void HistoryWindowController::saveCopy(const CaptureHistoryStore::Entry& entry)
{
    if (!callbacks_.chooseDestination)
        return;
    const QString source = entry.path; // the tile may be refreshed while the panel is open
    // The panel is offered the capture's own file name; no destination means the user called it
    // off, and nothing is written or reloaded.
    const auto destination = callbacks_.chooseDestination(QFileInfo(source).fileName());
    if (!destination)
        return;
    const Status written = writeCopy(source, *destination);
    // The copy may have landed in the history folder itself.
    reload();
    report(QStringLiteral("Could Not Save a Copy"), written);
}

void HistoryWindowController::remove(const CaptureHistoryStore::Entry& entry)
{
    remove(std::vector<CaptureHistoryStore::Entry>{entry});
}

void HistoryWindowController::remove(const std::vector<CaptureHistoryStore::Entry>& entries)
{
    if (entries.empty())
        return;
    // Only what the folder still lists: the snapshot may be older than the folder.
    const std::vector<CaptureHistoryStore::Entry> listed = store_.entries();
    // Starts as a success and keeps the first failure only. If the second and third of three
    // removals fail, the alert describes the second, yet all three were tried.
    Status first = success();
    for (const auto& entry : entries) {
        // Matched by path, and it is the fresh entry from the folder that goes to the store. An
        // entry that has already disappeared is passed over without an error.
        const auto found =
            std::find_if(listed.begin(), listed.end(), [&](const auto& l) { return l.path == entry.path; });
        if (found == listed.end())
            continue;
        Status removed = store_.remove(*found);
        if (!removed && first)
            first = std::move(removed);
    }
    reload();
    report(QStringLiteral("Could Not Delete the Capture"), first);
}

void HistoryWindowController::reveal(const std::vector<CaptureHistoryStore::Entry>& entries)
{
    if (entries.empty())
        return;
    QStringList paths;
    for (const auto& e : entries)
        paths << e.path;
    // The answer may come after the controller is gone, so alive is checked before report uses its
    // members.
    platform_.workspace.revealItemsInFileViewer(
        paths, [this, alive = life_.watch()](const Status& shown) {
            if (alive)
                report(QStringLiteral("Could Not Show the File"), shown);
        });
}

// Follows the habits of a file manager: a plain click selects one capture, Ctrl toggles one, Shift
// selects the range from the anchor, and both together add that range to the selection. An entry
// no longer listed is ignored.
void HistoryWindowController::select(const CaptureHistoryStore::Entry& entry, Qt::KeyboardModifiers modifiers)
{
    const auto indexOf = [this](const QString& path) {
        const auto at = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.path == path; });
        return at == entries_.end() ? -1 : int(at - entries_.begin());
    };
    const int index = indexOf(entry.path);
    if (index < 0)
        return;
    // Gives -1 if no anchor is set or its capture has left the list; a Shift click then acts like
    // one without Shift.
    const int anchor = indexOf(anchor_);
    if (modifiers & Qt::ShiftModifier && anchor >= 0) {
        if (!(modifiers & Qt::ControlModifier))
            selected_.clear();
        // The anchor stays put, so a range can be redrawn from the same end: with the anchor at 2,
        // Shift on 5 selects 2 to 5, and Shift on 1 then selects 1 to 2. The search keeps
        // Ctrl+Shift from adding a path twice.
        for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i)
            if (std::find(selected_.begin(), selected_.end(), entries_[std::size_t(i)].path) == selected_.end())
                selected_.push_back(entries_[std::size_t(i)].path);
    }
    else if (modifiers & Qt::ControlModifier) {
        const auto at = std::find(selected_.begin(), selected_.end(), entry.path);
        if (at == selected_.end())
            selected_.push_back(entry.path);
        else
            selected_.erase(at);
        anchor_ = entry.path;
    }
    else {
        selected_ = {entry.path};
        anchor_ = entry.path;
    }
    showSelection();
}

void HistoryWindowController::selectAll()
{
    selected_.clear();
    for (const auto& e : entries_)
        selected_.push_back(e.path);
    showSelection();
}

// Returns the selected entries in the order of the grid, not in the order they were clicked.
std::vector<CaptureHistoryStore::Entry> HistoryWindowController::selection() const
{
    std::vector<CaptureHistoryStore::Entry> out;
    for (const auto& e : entries_)
        if (std::find(selected_.begin(), selected_.end(), e.path) != selected_.end())
            out.push_back(e);
    return out;
}

// A command on a selected tile applies to the whole selection, on any other tile to that one
// alone. With A and B selected, dragging C takes only C and leaves the selection unchanged.
std::vector<CaptureHistoryStore::Entry> HistoryWindowController::targetsOf(const CaptureHistoryStore::Entry& entry) const
{
    if (std::find(selected_.begin(), selected_.end(), entry.path) != selected_.end())
        return selection();
    return {entry};
}

void HistoryWindowController::showSelection()
{
    // Bounded by both lists, because during a layout in turns there are fewer tiles than entries.
    for (std::size_t i = 0; i < tiles_.size() && i < entries_.size(); ++i)
        tiles_[i]->setSelected(std::find(selected_.begin(), selected_.end(), entries_[i].path) != selected_.end());
}

std::unique_ptr<QMimeData> HistoryWindowController::dragData(const std::vector<CaptureHistoryStore::Entry>& entries)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    // Absolute paths, because the program that receives the drop does not share this one's working
    // directory.
    for (const auto& e : entries)
        urls << QUrl::fromLocalFile(QFileInfo(e.path).absoluteFilePath());
    data->setUrls(urls);
    return data;
}

void HistoryWindowController::startDrag(HistoryItemView* tile, const CaptureHistoryStore::Entry& entry)
{
    // Qt lets the drag go once it has ended; the history keeps its files, so
    // the other program may only copy them.
    auto* drag = new QDrag(tile);
    // The drag takes ownership of the data, hence the release. The tile under the pointer supplies
    // the picture even when several captures are dragged.
    drag->setMimeData(dragData(targetsOf(entry)).release());
    if (!tile->thumbnail().isNull()) {
        const QImage& picture = tile->thumbnail();
        drag->setPixmap(QPixmap::fromImage(picture.scaled(picture.size() / 2, Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation)));
    }
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace quorvel
