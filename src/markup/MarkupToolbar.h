#pragma once

#include "MarkupTool.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QToolButton;
class QPushButton;
class QMenu;

namespace quorvel {

// The editor's 48-point bar: tools, colour swatches, S / M / L, Undo, Redo,
// Discard on the left; the More menu, Share, Copy, Save, Done on the right.
// Narrower than that, it goes on in more rows (see MarkupToolbarLayout).
// Buttons never take the keyboard focus, so the canvas keeps its keys.
// Actions that need no button of their own go into the More menu.
class MarkupToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48; // one row
    struct Thickness {
        double lineWidthPoints;
        double fontImagePx;
    };
    static const std::array<QColor, 7>& palette();
    // S, M, L; any other segment gives M.
    static Thickness thickness(int segment);

    explicit MarkupToolbar(QWidget* parent = nullptr);

    QButtonGroup* tools() const { return tools_; }
    QButtonGroup* swatches() const { return swatches_; }
    QButtonGroup* thicknesses() const { return thicknesses_; }
    QToolButton* undoButton() const { return undo_; }
    QToolButton* redoButton() const { return redo_; }
    QToolButton* discardButton() const { return discard_; }
    QToolButton* shareButton() const { return share_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* doneButton() const { return done_; }
    QToolButton* moreButton() const { return more_; }
    QMenu* moreMenu() const { return moreMenu_; }
    // The controls from left to right, the free space as a null entry.
    std::vector<QWidget*> order() const { return order_; }

    // Our own drawing when the icon theme lacks the name.
    static QIcon icon(const QString& themeName, const QString& resourceName);
    struct IconName {
        QString theme;
        QString resource;
    };
    // Every icon the bar shows, as icon() is asked for them.
    static std::vector<IconName> iconNames();
    static constexpr int kIconSize = 18; // points

private:
    QToolButton* commandButton(const QString& theme, const QString& resource, const QString& name,
                               const QString& toolTip);
    QPushButton* textButton(const QString& title);

    QButtonGroup* tools_;
    QButtonGroup* swatches_;
    QButtonGroup* thicknesses_;
    QToolButton* undo_ = nullptr;
    QToolButton* redo_ = nullptr;
    QToolButton* discard_ = nullptr;
    QToolButton* share_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* done_ = nullptr;
    QToolButton* more_ = nullptr;
    QMenu* moreMenu_ = nullptr;
    std::vector<QWidget*> order_;
};

} // namespace quorvel
