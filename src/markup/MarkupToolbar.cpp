/*
 * Builds the editor's bar of buttons and leaves their meaning to whoever uses it: no click is
 * connected here. The constructor makes three button groups, whose ids are the tool's number, the
 * palette index and the thickness segment, then the single buttons, and hands them all to
 * MarkupToolbarLayout in the sequence kept in order_. Icons come through one cache shared by the
 * whole process, which is used without a lock and so belongs to the main thread.
 */
#include "MarkupToolbar.h"

#include "MarkupToolbarLayout.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace quorvel {

namespace {
constexpr int kButton = 28;

// The box is one item to the bar's layout, so its buttons never part when the bar wraps. Without
// margins it is exactly as wide as its content: twelve tools of 28 with no spacing make 336.
QWidget* group(QWidget* parent, int spacing)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}
} // namespace

// The index is also the id of the swatch button, so a checked id can be looked up here directly.
// The array is built on the first call and the reference stays valid afterwards.
const std::array<QColor, 7>& MarkupToolbar::palette()
{
    // Red, orange, yellow, green, blue, black, white.
    static const std::array<QColor, 7> colors = {QColor(255, 59, 48), QColor(255, 149, 0), QColor(255, 204, 0),
                                                 QColor(52, 199, 89),  QColor(0, 122, 255), QColor(0, 0, 0),
                                                 QColor(255, 255, 255)};
    return colors;
}

// The segment is the id the constructor gives the S, M and L buttons, so the cases must stay in
// step with its labels. M, id 1, takes the default, as does the -1 that a QButtonGroup reports
// when nothing is checked.
MarkupToolbar::Thickness MarkupToolbar::thickness(int segment)
{
    switch (segment) {
    case 0: return {2.0, 28.0};
    case 2: return {8.0, 64.0};
    default: return {4.0, 40.0};
    }
}

namespace {

// What commandButton needs for one button; `resource` names both the fallback drawing and the
// button object.
struct Command {
    QString theme;
    QString resource;
    QString name;
    QString toolTip;
};

const Command kUndo{QStringLiteral("edit-undo"), QStringLiteral("undo"), QStringLiteral("Undo"),
                    QStringLiteral("Undo (Ctrl+Z)")};
const Command kRedo{QStringLiteral("edit-redo"), QStringLiteral("redo"), QStringLiteral("Redo"),
                    QStringLiteral("Redo (Ctrl+Shift+Z)")};
const Command kDiscard{QStringLiteral("edit-delete"), QStringLiteral("discard"), QStringLiteral("Discard"),
                       QStringLiteral("Discard this screenshot")};
const Command kMore{QStringLiteral("view-more-horizontal"), QStringLiteral("more"), QStringLiteral("More"),
                    QStringLiteral("More")};

// A function and not a constant like the others, because the icon theme can be asked only once the
// application runs.
Command share()
{
    const bool documentShare = QIcon::hasThemeIcon(QStringLiteral("document-share"));
    return {documentShare ? QStringLiteral("document-share") : QStringLiteral("emblem-shared"), QStringLiteral("share"),
            QStringLiteral("Share"), QStringLiteral("Share")};
}

} // namespace

QIcon MarkupToolbar::icon(const QString& themeName, const QString& resourceName)
{
    // Looked up once a process: the theme's lookup reads its index and
    // folders on the main thread each time, some milliseconds an editor. A
    // theme icon follows a change of theme by itself.
    static QHash<QString, QIcon> found;
    // Let go with the application, not after it, as icons must.
    static const bool clearedAtExit = [] {
        // The initialiser of a static runs once, so the routine is registered a single time
        // however often icon() is called.
        qAddPostRoutine([] { found.clear(); });
        return true;
    }();
    (void)clearedAtExit;
    // The line break keeps pairs apart that would otherwise join to the same text, such as "ab"
    // with "c" and "a" with "bc".
    const QString key = themeName + QLatin1Char('\n') + resourceName;
    if (const auto it = found.constFind(key); it != found.constEnd())
        return *it;
    // The drawing is passed as the fallback, which fromTheme returns when the theme has no such
    // icon; either result is cached.
    const QIcon icon =
        QIcon::fromTheme(themeName, QIcon(QStringLiteral(":/quorvel/markup/%1.svg").arg(resourceName)));
    found.insert(key, icon);
    return icon;
}

MarkupToolbar::MarkupToolbar(QWidget* parent)
    : QWidget(parent), tools_(new QButtonGroup(this)), swatches_(new QButtonGroup(this)),
      thicknesses_(new QButtonGroup(this))
{
    // As high as its rows, which the editor's width decides.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAutoFillBackground(true);
    auto* bar = new MarkupToolbarLayout(this);
    // 6 above and 6 below a row of 36 make the 48 of kHeight.
    bar->setContentsMargins(12, 6, 12, 6);
    bar->setSpacing(10);

    QWidget* toolBox = group(this, 0);
    for (MarkupTool tool : MarkupTools::all) {
        auto* b = new QToolButton(toolBox);
        b->setObjectName(QStringLiteral("tool-") + MarkupTools::resourceIconName(tool));
        b->setIcon(icon(MarkupTools::themeIconName(tool), MarkupTools::resourceIconName(tool)));
        b->setIconSize(QSize(kIconSize, kIconSize));
        b->setFixedSize(kButton, kButton);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolTip(MarkupTools::toolTip(tool));
        b->setAccessibleName(MarkupTools::title(tool));
        b->setFocusPolicy(Qt::NoFocus);
        // The id is the enum's number, which MarkupTools::fromInt turns back into the tool.
        tools_->addButton(b, int(tool));
        toolBox->layout()->addWidget(b);
    }
    // A QButtonGroup is exclusive by default, so from here on one tool stays checked. Nobody can
    // be connected to the group yet, so the starting choice has to be read, not awaited as a
    // signal; the same goes for the swatches and thicknesses.
    tools_->button(int(MarkupTool::arrow))->setChecked(true);

    QWidget* swatchBox = group(this, 4);
    for (std::size_t i = 0; i < palette().size(); ++i) {
        auto* b = new QToolButton(swatchBox);
        b->setObjectName(QStringLiteral("swatch-%1").arg(i));
        b->setFixedSize(18, 18);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCheckable(true);
        // The current colour wears a ring, so the user sees what the next mark gets.
        b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid rgba(0,0,0,64); "
                                        "border-radius: 9px; } QToolButton:checked { border: 3px solid "
                                        "palette(highlight); }")
                             .arg(palette()[i].name()));
        // People count from one and the ids from zero: red is "Colour 1" but has the id 0 and the
        // name "swatch-0".
        b->setAccessibleName(QStringLiteral("Colour %1").arg(i + 1));
        swatches_->addButton(b, int(i));
        swatchBox->layout()->addWidget(b);
    }
    swatches_->button(0)->setChecked(true);

    QWidget* thicknessBox = group(this, 0);
    const QStringList labels = {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L")};
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = new QToolButton(thicknessBox);
        b->setObjectName(QStringLiteral("thickness-") + labels[i]);
        b->setText(labels[i]);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFixedSize(24, kButton);
        b->setFocusPolicy(Qt::NoFocus);
        thicknesses_->addButton(b, i);
        thicknessBox->layout()->addWidget(b);
    }
    thicknesses_->button(1)->setChecked(true);

    const auto button = [this](const Command& c) { return commandButton(c.theme, c.resource, c.name, c.toolTip); };
    undo_ = button(kUndo);
    redo_ = button(kRedo);
    discard_ = button(kDiscard);
    share_ = button(share());
    more_ = button(kMore);
    // setMenu does not take ownership, so the button is made the menu's parent and deletes it.
    moreMenu_ = new QMenu(more_);
    more_->setMenu(moreMenu_);
    // A press opens the menu at once; the button has no action of its own.
    more_->setPopupMode(QToolButton::InstantPopup);
    copy_ = textButton(QStringLiteral("Copy"));
    save_ = textButton(QStringLiteral("Save"));
    done_ = textButton(QStringLiteral("Done"));

    // The null entry becomes the split, so it must stand between the two groups and occur once: a
    // second one would move the split further right. Six items come before it here, which makes
    // the split index 6.
    order_ = {toolBox, swatchBox, thicknessBox, undo_, redo_, discard_, nullptr, more_, share_, copy_, save_, done_};
    for (QWidget* w : order_) {
        if (w)
            bar->addWidget(w);
        else
            bar->addSplit();
    }
}

std::vector<MarkupToolbar::IconName> MarkupToolbar::iconNames()
{
    std::vector<IconName> names;
    for (MarkupTool tool : MarkupTools::all)
        names.push_back({MarkupTools::themeIconName(tool), MarkupTools::resourceIconName(tool)});
    // share() asks the theme again, so its pair follows the theme in use at the time of the call.
    for (const Command& c : {kUndo, kRedo, kDiscard, share(), kMore})
        names.push_back({c.theme, c.resource});
    return names;
}

QToolButton* MarkupToolbar::commandButton(const QString& theme, const QString& resource, const QString& name,
                                          const QString& toolTip)
{
    auto* b = new QToolButton(this);
    b->setObjectName(resource);
    b->setIcon(icon(theme, resource));
    b->setIconSize(QSize(kIconSize, kIconSize));
    b->setFixedSize(kButton, kButton);
    b->setAutoRaise(true);
    b->setToolTip(toolTip);
    b->setAccessibleName(name);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QPushButton* MarkupToolbar::textButton(const QString& title)
{
    auto* b = new QPushButton(title, this);
    // Object names are the lower-case titles, "Copy" giving "copy", so a changed title changes the
    // name that lookups and style sheets see.
    b->setObjectName(title.toLower());
    b->setFocusPolicy(Qt::NoFocus);
    // In a dialog a push button is auto-default, and Enter could then click it.
    b->setAutoDefault(false);
    return b;
}

} // namespace quorvel
