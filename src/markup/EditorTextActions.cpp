/*
 * Adds four commands to a menu and ties them to what was read from a capture. The constructor
 * creates the actions hidden; setInsight() stores the reading and shows the ones that have
 * something to act on, and a later click reads that stored copy. Text goes to the pasteboard, a
 * link to the workspace, and the boxes of personal data to the propose callback.
 */
#include "EditorTextActions.h"

#include "platform/AlertPresenter.h"
#include "platform/Alerts.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <QAction>
#include <QMenu>

namespace quorvel {

EditorTextActions::EditorTextActions(QMenu* menu, Platform& platform, Propose propose, QObject* parent)
    : QObject(parent), platform_(platform), propose_(std::move(propose))
{
    menu->addSeparator();
    copyText_ = menu->addAction(QStringLiteral("Copy Text"), this, [this] {
        if (insight_)
            copy(insight_->text());
    });
    copyCode_ = menu->addAction(QStringLiteral("Copy Code"), this, [this] {
        if (const auto code = firstCode(false))
            copy(code->text);
    });
    openLink_ = menu->addAction(QStringLiteral("Open Link"), this, [this] {
        // Only what the reader vouched for as an http(s) link, and only on this click.
        const auto code = firstCode(true);
        // firstCode(true) goes by the code's flag; the text itself is tested as well before it is
        // handed to the workspace.
        if (!code || !CaptureInsight::isWebLink(code->text))
            return;
        platform_.workspace.openUrl(code->text, [this](const Status& opened) {
            if (!opened)
                showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Open the Link"),
                          QString::fromStdString(opened.error().description));
        });
    });
    hidePersonalData_ = menu->addAction(QStringLiteral("Hide Personal Data"), this, [this] {
        if (insight_ && propose_)
            propose_(insight_->personalData());
    });
    for (QAction* action : {copyText_, copyCode_, openLink_, hidePersonalData_})
        action->setVisible(false);
}

void EditorTextActions::setInsight(const CaptureInsight& insight)
{
    insight_ = insight;
    copyText_->setVisible(!insight.text().trimmed().isEmpty());
    copyCode_->setVisible(firstCode(false).has_value());
    // The tooltip shows where the click would lead; both take the address from firstCode(true), so
    // they agree.
    if (const auto link = firstCode(true))
        openLink_->setToolTip(link->text);
    openLink_->setVisible(firstCode(true).has_value());
    hidePersonalData_->setVisible(!insight.personalData().empty());
}

// The first match in the order of the reading. With webLink false a link counts too, so Copy Code
// may copy the very text Open Link opens.
std::optional<CaptureInsight::Code> EditorTextActions::firstCode(bool webLink) const
{
    if (!insight_)
        return std::nullopt;
    for (const CaptureInsight::Code& code : insight_->codes())
        if (!webLink || code.isWebLink)
            return code;
    return std::nullopt;
}

void EditorTextActions::copy(const QString& text)
{
    platform_.pasteboard.clearAndWrite({PasteboardItem{{{PasteboardType::text, text.toUtf8()}}}});
}

} // namespace quorvel
