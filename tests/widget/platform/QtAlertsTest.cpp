// Alerts of one kind do not stack: a repeat while one is up raises that one
// and answers at once, without a modal loop of its own.
#include "platform/qt/QtAlerts.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {
const Alert kHistory{QStringLiteral("History Unavailable"), QStringLiteral("The history folder cannot be used."),
                     {QStringLiteral("OK")}};

// Hidden boxes can still be among the top-level widgets, so visibility decides. The pointers are
// good only until a box is closed and deleted.
QList<QMessageBox*> shownBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes << box;
    return boxes;
}

// Pass null to answer all of them. The loop walks a list taken beforehand, so boxes that close on
// the click do not disturb it; a box without a default button would crash here.
void answerEveryBoxBut(const QMessageBox* kept)
{
    for (QMessageBox* box : shownBoxes())
        if (box != kept)
            box->defaultButton()->click();
}

struct RepeatCase {
    const char* name;
    Alert second;
    bool ownBox; // shown beside the first, in a modal loop of its own
};
// Found by GoogleTest through argument-dependent lookup, so that a failure names the case instead
// of dumping its bytes.
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }
} // namespace

class QtAlertsRepeat : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(QtAlertsRepeat, ShowsOneAlertOfAKind)
{
    const RepeatCase& c = GetParam();
    QtAlerts alerts;
    QObject scope; // no timer outlives the test
    int secondAnswer = -1;
    int boxesUnderSecond = 0;
    bool innerLoopRan = false, loopRanBeforeSecondReturned = false;
    // No count can be -1, so a callback that stops early fails the check below.
    qsizetype boxesAfterSecond = -1;
    // Has to be armed before the first runModal, which blocks; it fires inside that alert's loop,
    // once the box is up.
    QTimer::singleShot(0, &scope, [&] {
        ASSERT_EQ(shownBoxes().size(), 1);
        // Turns null by itself if the box is deleted while the second alert runs, which the check
        // before the click relies on.
        QPointer<QMessageBox> first = shownBoxes().front();
        // Runs in the innermost modal loop: the second alert's when it has one.
        QTimer::singleShot(0, &scope, [&, first] {
            innerLoopRan = true;
            boxesUnderSecond = int(shownBoxes().size());
            // Closes the second box, if it has one, which ends its loop and lets the nested
            // runModal return. The first stays up to be counted.
            answerEveryBoxBut(first);
        });
        secondAnswer = alerts.runModal(c.second);
        // Copied at once, because the timer of a repeat can still fire later in the first alert's
        // loop and set the flag then.
        loopRanBeforeSecondReturned = innerLoopRan;
        boxesAfterSecond = shownBoxes().size();
        if (first)
            first->defaultButton()->click();
    });
    const int firstAnswer = alerts.runModal(kHistory);

    EXPECT_EQ(firstAnswer, ModalResponse::alertFirstButtonReturn);
    EXPECT_EQ(boxesAfterSecond, 1) << "the first alert is still up";
    if (c.ownBox) {
        EXPECT_TRUE(loopRanBeforeSecondReturned);
        EXPECT_EQ(boxesUnderSecond, 2);
        EXPECT_EQ(secondAnswer, ModalResponse::alertFirstButtonReturn);
    } else {
        EXPECT_FALSE(loopRanBeforeSecondReturned) << "the repeat ran a modal loop of its own";
        EXPECT_EQ(secondAnswer, ModalResponse::cancel) << "a repeat answers no button";
    }
    EXPECT_TRUE(shownBoxes().isEmpty());
}

// The rows vary one field at a time: other buttons still make a repeat, while another message or
// informative text makes an alert of its own.
INSTANTIATE_TEST_SUITE_P(
    Kinds, QtAlertsRepeat,
    ::testing::Values(RepeatCase{"sameAlert", kHistory, false},
                      RepeatCase{"otherButtons", {kHistory.messageText, kHistory.informativeText, {}}, false},
                      RepeatCase{"otherInformativeText",
                                 {kHistory.messageText, QStringLiteral("Another folder."), {QStringLiteral("OK")}},
                                 true},
                      RepeatCase{"otherMessage",
                                 {QStringLiteral("Could Not Save the Screenshot"), kHistory.informativeText,
                                  {QStringLiteral("OK")}},
                                 true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(QtAlerts, AKindAnsweredCanShowAgain)
{
    QtAlerts alerts;
    // Both rounds share one QtAlerts. If it still took the kind to be up after the first answer,
    // the second round would show no box and return cancel.
    for (int round = 0; round < 2; ++round) {
        QObject scope;
        bool shown = false;
        QTimer::singleShot(0, &scope, [&] {
            shown = shownBoxes().size() == 1;
            answerEveryBoxBut(nullptr);
        });
        EXPECT_EQ(alerts.runModal(kHistory), ModalResponse::alertFirstButtonReturn) << "round " << round;
        EXPECT_TRUE(shown) << "round " << round;
    }
}

// A text of two lines, the longer one as long as a failed write's, wraps to
// a few lines, not to a narrow column; a warning carries the warning icon.
TEST(QtAlerts, SizedToTheirTextWithTheIconOfTheirStyle)
{
    const QString text = QStringLiteral("The file \u201cScreenshot 2026-12-19 at 23.12.00.123.png\u201d could not be "
                                        "saved: No space left on device.\nThe screenshot is still on the clipboard.");
    for (const AlertStyle style : {AlertStyle::informational, AlertStyle::warning}) {
        QtAlerts alerts;
        QObject scope;
        int wrapped = -1, width = 0;
        // Neither style expects the question icon, so an icon that was not read fails the
        // comparison.
        QMessageBox::Icon icon = QMessageBox::Question;
        QTimer::singleShot(0, &scope, [&] {
            ASSERT_EQ(shownBoxes().size(), 1);
            QMessageBox* box = shownBoxes().front();
            // Applies pending layout work now, since the label's width is measured right after.
            box->layout()->activate();
            // The object name Qt gives the informative label inside a message box.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            ASSERT_TRUE(label);
            // At 100000 pixels only the text's own line break counts, so the height there is two
            // lines. With a spacing of 17, a label needing three lines gives (51 − 34) / 17 = 1.
            const QFontMetrics metrics(label->font());
            // Lines that wrapping adds to the text's own two.
            wrapped = (label->heightForWidth(label->width()) - label->heightForWidth(100000)) / metrics.lineSpacing();
            width = label->width();
            icon = box->icon();
            answerEveryBoxBut(nullptr);
        });
        alerts.runModal(Alert{QStringLiteral("Could Not Save the Screenshot"), text, {QStringLiteral("OK")}, style});
        EXPECT_GE(width, QtAlerts::kMinTextWidth);
        EXPECT_LE(width, QtAlerts::kMaxTextWidth + 20);
        EXPECT_GE(wrapped, 0);
        EXPECT_LE(wrapped, 1) << "wrapped into a column " << width << " pixels wide";
        EXPECT_EQ(icon, style == AlertStyle::warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    }
}
