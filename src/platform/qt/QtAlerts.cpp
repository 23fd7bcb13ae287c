#include "QtAlerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace quorvel {

int QtAlerts::runModal(const Alert& alert)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Quorvel"));
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    box.setIcon(QMessageBox::NoIcon);
    QList<QAbstractButton*> buttons;
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QPushButton* b = box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons << b;
        if (i == 0)
            box.setDefaultButton(b);
    }
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    const qsizetype index = buttons.indexOf(box.clickedButton());
    return ModalResponse::alertFirstButtonReturn + int(index < 0 ? 1 : index);
}

} // namespace quorvel
