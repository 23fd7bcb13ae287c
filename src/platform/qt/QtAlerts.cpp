#include "QtAlerts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace quorvel {

namespace {
void bringToFront(QMessageBox& box)
{
    box.show();
    box.raise();
    box.activateWindow();
}

// Qt wraps the informative text to the narrowest box it can; the label is
// made as wide as the text's longest line asks, within the bounds.
void fitWidth(QMessageBox& box, const QString& text)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!label || text.isEmpty())
        return;
    const QFontMetrics metrics(label->font());
    int longest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        longest = std::max(longest, metrics.horizontalAdvance(line));
    label->setMinimumWidth(std::clamp(longest + metrics.averageCharWidth(), QtAlerts::kMinTextWidth,
                                      QtAlerts::kMaxTextWidth));
}
} // namespace

int QtAlerts::runModal(const Alert& alert)
{
    const Kind kind{alert.messageText, alert.informativeText};
    const auto same = [&kind](const auto& entry) { return entry.first == kind; };
    if (const auto it = std::find_if(shown_.begin(), shown_.end(), same); it != shown_.end()) {
        // The one on the screen still waits for its answer; this caller gets
        // none, so that whatever the answer starts happens once.
        bringToFront(*it->second);
        return ModalResponse::cancel;
    }

    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Quorvel"));
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    box.setIcon(alert.style == AlertStyle::warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    fitWidth(box, alert.informativeText);
    QList<QAbstractButton*> buttons;
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QPushButton* b = box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons << b;
        if (i == 0)
            box.setDefaultButton(b);
    }
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    shown_.emplace_back(kind, &box);
    bringToFront(box);
    box.exec();
    shown_.erase(std::find_if(shown_.begin(), shown_.end(), [&box](const auto& entry) { return entry.second == &box; }));
    const qsizetype index = buttons.indexOf(box.clickedButton());
    return ModalResponse::alertFirstButtonReturn + int(index < 0 ? 1 : index);
}

} // namespace quorvel
