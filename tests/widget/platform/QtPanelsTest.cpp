// Without a desktop dialog (no platform theme offers one here) Qt's own
// stands in: it must still say what the menu promised, start where asked and
// give back what the person chose.
#include "platform/qt/QtPanels.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {
// Filled from the timer callback while the panel blocks. The flag stays false unless Qt's own
// dialog was recognised, and the strings mean nothing then.
struct Shown {
    bool qtDialog = false;
    QString title, acceptButton, directory, fileName;
};

// Reads the dialog once it is up, then types `typed` as the name and confirms,
// or cancels when `typed` is absent.
void answerWhenShown(QObject* scope, Shown& shown, std::optional<QString> typed)
{
    // Fires in the panel's modal loop, so this must be called before the panel opens. `typed` is
    // copied because the parameter is gone by then; `shown` is a reference and must outlive the
    // panel.
    QTimer::singleShot(0, scope, [&shown, typed] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        ASSERT_NE(dialog, nullptr);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The name field with this object name belongs to Qt's widget dialog; finding both parts
        // tells it from a desktop one.
        shown.qtDialog = buttons && name;
        if (!shown.qtDialog) { // a desktop dialog after all: nothing here to press
            // Closes the dialog so that the blocking call returns and the test can skip.
            QMetaObject::invokeMethod(dialog, "reject");
            return;
        }
        shown.title = dialog->windowTitle();
        shown.directory = dialog->directory().path();
        // Read before the typed name replaces the proposed one.
        shown.fileName = name->text();
        QPushButton* accept = nullptr;
        // Searched by role, since the label and the standard button behind it differ between
        // choosing a folder and saving.
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                accept = qobject_cast<QPushButton*>(b);
        ASSERT_NE(accept, nullptr);
        shown.acceptButton = accept->text();
        if (!typed) {
            buttons->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        name->setText(*typed);
        accept->click();
    });
}

struct PanelCase {
    const char* name;
    bool folder;
    std::optional<QString> typed; // relative to the start folder; absent: cancelled
    QString acceptButton, fileName;
    // When absent, the panel has to return no value, as after a cancel.
    std::optional<QString> answer; // relative to the start folder
};
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }
} // namespace

class QtPanelsFallback : public ::testing::TestWithParam<PanelCase> {};

TEST_P(QtPanelsFallback, ShowsWhatWasAskedAndAnswersTheChoice)
{
    const PanelCase& c = GetParam();
    QTemporaryDir start;
    // The folder case types this name and expects it back, so it has to exist before the panel
    // opens.
    ASSERT_TRUE(QDir(start.path()).mkdir(QStringLiteral("Shots")));
    QtPanels panels;
    QObject scope;
    Shown shown;
    answerWhenShown(&scope, shown,
                    c.typed ? std::optional<QString>(start.filePath(*c.typed)) : std::optional<QString>());
    std::optional<QString> answer;
    QString title;
    if (c.folder) {
        FolderPanelOptions options;
        // A folder panel has no title option of its own, so its message is expected as the window
        // title and its prompt as the accept button's text.
        options.message = title = QStringLiteral("Choose where Quorvel saves your screenshots");
        options.prompt = QStringLiteral("Choose");
        options.directory = start.path();
        answer = panels.chooseFolder(options);
    } else {
        SavePanelOptions options;
        options.title = title = QStringLiteral("Save a Copy");
        options.proposedName = QStringLiteral("Screenshot 1.png");
        options.directory = start.path();
        options.nameFilter = QStringLiteral("PNG image (*.png)");
        // Added to a name without an extension: the save case types "typed" and gets "typed.png"
        // back.
        options.defaultSuffix = QStringLiteral("png");
        answer = panels.chooseSaveFile(options);
    }
    if (!shown.qtDialog)
        GTEST_SKIP() << "the platform theme here has a dialog of its own";
    EXPECT_EQ(shown.title, title);
    EXPECT_EQ(shown.acceptButton, c.acceptButton);
    EXPECT_EQ(shown.directory, start.path());
    EXPECT_EQ(shown.fileName, c.fileName);
    // Two empty optionals compare equal, which is how the cancelled case passes.
    EXPECT_EQ(answer, c.answer ? std::optional<QString>(start.filePath(*c.answer)) : std::optional<QString>());
}

// The ampersand in "&Save" marks the keyboard mnemonic, which text() returns along with the label.
// The folder row expects an empty name because nothing is proposed there.
INSTANTIATE_TEST_SUITE_P(
    Panels, QtPanelsFallback,
    ::testing::Values(PanelCase{"folder", true, QStringLiteral("Shots"), QStringLiteral("Choose"), QString(),
                                QStringLiteral("Shots")},
                      PanelCase{"save", false, QStringLiteral("typed"), QStringLiteral("&Save"),
                                QStringLiteral("Screenshot 1.png"), QStringLiteral("typed.png")},
                      PanelCase{"cancelled", false, std::nullopt, QStringLiteral("&Save"),
                                QStringLiteral("Screenshot 1.png"), std::nullopt}),
    [](const ::testing::TestParamInfo<PanelCase>& row) { return std::string(row.param.name); });
