// The save-preset dialog: its form, the name rules, its answers and dragging.
#include "app/ui/dialogs/save_preset_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "tests/app/ui/modal_test_support.h"
#include "tests/app/ui/preset_test_support.h"
#include "tests/app/ui/primitives_gallery.h"
#include "tests/app/ui/theme_test_support.h"
#include "tests/app/ui/ui_artifact.h"

using quorvex::app::ui::SavePresetDialog;
using namespace quorvex::test;

namespace {

// The mixed case and the accented capital let the tests show that names are compared without
// regard to case, beyond ASCII as well.
const QList<QString> kStoredNames{QStringLiteral("Look A"), QStringLiteral("Night"),
                                  QStringLiteral("Ärger")};

QLineEdit* nameField(QWidget& dialog) { return named<QLineEdit>(&dialog, "nameEdit"); }
QLabel* errorLine(QWidget& dialog) { return named<QLabel>(&dialog, "errorLabel"); }
QPushButton* saveButton(QWidget& dialog) { return named<QPushButton>(&dialog, "saveButton"); }

// Equal minimum and maximum widths pin the dialog at 440 pixels, so only its height can follow the
// content. It has no window frame, which is why dragging its background has a test of its own
// below.
TEST(SavePresetDialog, Form) {
    SavePresetDialog dialog(nullptr, true);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("DialogSavePreset"));
    EXPECT_EQ(dialog.minimumWidth(), 440);
    EXPECT_EQ(dialog.maximumWidth(), 440);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_TRUE(dialog.property("darkTheme").toBool());
    EXPECT_EQ(named<QLabel>(&dialog, "titleLabel")->text(),
              QStringLiteral("Save current settings as preset"));
    EXPECT_EQ(named<QLabel>(&dialog, "fieldLabel")->text(), QStringLiteral("Preset name"));
    EXPECT_EQ(nameField(dialog)->maxLength(), 30);
    EXPECT_EQ(nameField(dialog)->placeholderText(), QStringLiteral("Preset name"));
    EXPECT_TRUE(named<QLabel>(&dialog, "hintLabel")->text().isEmpty());
    EXPECT_EQ(named<QPushButton>(&dialog, "cancelButton")->text(), QStringLiteral("CANCEL"));
    EXPECT_EQ(saveButton(dialog)->text(), QStringLiteral("SAVE PRESET"));
    EXPECT_TRUE(saveButton(dialog)->property("primaryAction").toBool());
    // Return typed in the name field presses the default button, which the answer cases below
    // depend on.
    EXPECT_TRUE(saveButton(dialog)->isDefault());
}

// Both messages are compared word for word, so a change of wording in the dialog has to be made
// here too.
const char* const kEmpty = "Preset name cannot be empty.";
const char* const kTaken = "A preset with this name already exists. Choose a different name.";

struct NameCase {
    const char* name;
    QString typed;
    const char* error;  // empty: valid
};

// The field takes no more than a name may hold: what is typed past 30 characters is not taken,
// so the length error never stands beside a name cut short.
TEST(SavePresetName, IsJudgedTrimmed) {
    // Four spaces trim to nothing and count as empty. Two spaces, 26 letters and two spaces make
    // exactly 30 characters, so all of them fit. Of 31 or 200 letters the first 30 stay and form a
    // valid name. "  look a " trims to a match for "Look A", and "ÄRGER" matches "Ärger", both
    // ignoring case.
    for (const NameCase& c : std::vector<NameCase>{
             NameCase{"spaces_only", QStringLiteral("    "), kEmpty},
             NameCase{"thirty", QString(30, QLatin1Char('a')), ""},
             NameCase{"with_spaces_around",
                      QStringLiteral("  ") + QString(26, QLatin1Char('a')) + QStringLiteral("  "),
                      ""},
             NameCase{"thirty_one", QString(31, QLatin1Char('a')), ""},
             NameCase{"two_hundred", QString(200, QLatin1Char('a')), ""},
             NameCase{"stored_name_in_other_case_with_spaces", QStringLiteral("  look a "), kTaken},
             NameCase{"stored_accented_name_in_capitals", QStringLiteral("ÄRGER"), kTaken},
             NameCase{"new_name", QStringLiteral("Night 2"), ""}}) {
        SCOPED_TRACE(c.name);
        SavePresetDialog dialog(nullptr, false);
        dialog.setExistingNames(kStoredNames);
        nameField(dialog)->setFocus();
        QTest::keyClicks(nameField(dialog), c.typed);
        // The dialog is not shown here, so isVisible would be false for the label in any case;
        // isHidden tells whether the label itself was hidden.
        EXPECT_EQ(errorLine(dialog)->isHidden(), QString::fromUtf8(c.error).isEmpty());
        EXPECT_EQ(errorLine(dialog)->text(), QString::fromUtf8(c.error));
        EXPECT_EQ(saveButton(dialog)->isEnabled(), QString::fromUtf8(c.error).isEmpty());
        // The field keeps the spaces as typed and only presetName trims them, so judging a name
        // does not disturb the text being edited.
        EXPECT_EQ(nameField(dialog)->text(), c.typed.left(30));
        EXPECT_EQ(dialog.presetName(), c.typed.left(30).trimmed());
    }
}

// A default name is judged as soon as it is set, without a key press. The stored names go in first
// so that there is something to judge it against. The text is selected, so the first key typed
// replaces it.
TEST(SavePresetDialog, ATakenDefaultNameIsRefusedAtOnce) {
    SavePresetDialog dialog(nullptr, false);
    dialog.setExistingNames(kStoredNames);
    dialog.setDefaultName(QStringLiteral("NIGHT"));
    EXPECT_EQ(nameField(dialog)->selectedText(), QStringLiteral("NIGHT"));
    EXPECT_EQ(errorLine(dialog)->text(), QString::fromUtf8(kTaken));
    EXPECT_FALSE(errorLine(dialog)->isHidden());
    EXPECT_FALSE(saveButton(dialog)->isEnabled());
}

// An error that comes while the dialog is open gets the lines it needs at the dialog's width,
// above the buttons: the two-line "already exists" error was squeezed into one line's height.
TEST(SavePresetDialog, AnErrorThatComesWhileOpenShowsWhole) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ThemedLook look(dark);
        SavePresetDialog dialog(nullptr, dark);
        dialog.setExistingNames({QStringLiteral("Dark One")});
        // A valid default name means the dialog is first laid out without an error, and the error
        // has to find its room afterwards.
        dialog.setDefaultName(QStringLiteral("Dawn"));
        showAndWait(&dialog);
        QLabel* error = errorLine(dialog);
        const QWidget* buttons = named<QWidget>(&dialog, "cancelButton");
        const QWidget* content = named<QWidget>(&dialog, "contentWidget");
        // Going from the long message to the short one and back checks that the label grows again
        // after it has shrunk.
        const std::pair<QString, const char*> steps[] = {{QStringLiteral("dark one"), kTaken},
                                                         {QString(), kEmpty},
                                                         {QStringLiteral("DARK ONE"), kTaken}};
        for (const auto& [typed, message] : steps) {
            SCOPED_TRACE(message);
            // Selecting all and pressing Backspace clears the previous step's text. The empty step
            // then types nothing, so clearing alone must bring up its error.
            nameField(dialog)->selectAll();
            QTest::keyClick(nameField(dialog), Qt::Key_Backspace);
            QTest::keyClicks(nameField(dialog), typed);
            ASSERT_EQ(error->text(), QString::fromUtf8(message));
            // Holds when the label is as high as its wrapped text needs at its current width, ends
            // above the buttons, and the buttons and the card fit inside the card and the dialog.
            // Geometry is relative to the parent widget, so these comparisons need the label and
            // the button to be placed directly in the card.
            const auto whole = [&] {
                return !error->isHidden() &&
                       error->height() >= error->heightForWidth(error->width()) &&
                       error->geometry().bottom() < buttons->geometry().top() &&
                       buttons->geometry().bottom() < content->height() &&
                       content->height() <= dialog.height();
            };
            // The new layout can arrive through queued events after the last key, so the condition
            // is given time to become true.
            EXPECT_TRUE(eventually(whole))
                << "the error is " << error->height() << " px high at " << error->width()
                << " px wide, its text needs " << error->heightForWidth(error->width())
                << "; it ends at " << error->geometry().bottom() << ", the buttons span "
                << buttons->geometry().top() << ".." << buttons->geometry().bottom()
                << " in a card " << content->height() << " px high";
            // Comparing the pointers is enough because the steps hold kTaken itself. The typed
            // text singles out the first step, which gives one picture per theme.
            if (message == kTaken && typed == QStringLiteral("dark one")) {
                EXPECT_TRUE(captureWidget(&dialog).save(uiArtifact(
                    QStringLiteral("save_preset_taken_name_typed_%1.png").arg(dark ? "dark" : "light"))));
            }
        }
        dialog.hide();
    }
}

struct AnswerCase {
    const char* name;
    const char* defaultName;
    // Runs while the dialog is open and has to end by closing it, so that there is a result to
    // compare.
    std::function<void(QDialog&)> answer;
    int result;
};

// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class SavePresetAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(SavePresetAnswer, ReturnsAcceptedOnlyForAValidName) {
    SavePresetDialog dialog(nullptr, false);
    dialog.setExistingNames(kStoredNames);
    dialog.setDefaultName(QString::fromUtf8(GetParam().defaultName));
    EXPECT_EQ(execThen(dialog, GetParam().answer), GetParam().result);
}

// The key goes to the field, where a user would be typing, and not to the button.
void pressReturn(QDialog& d) { QTest::keyClick(named<QLineEdit>(&d, "nameEdit"), Qt::Key_Return); }

// " Dawn " is accepted because names are judged trimmed. The case names become part of the test
// names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, SavePresetAnswer,
    ::testing::Values(
        AnswerCase{"return_with_a_valid_name", " Dawn ", pressReturn, QDialog::Accepted},
        AnswerCase{"save_button", "Dawn", [](QDialog& d) { clickButton(&d, "saveButton"); },
                   QDialog::Accepted},
        AnswerCase{"return_with_a_taken_name_then_escape", "Night",
                   [](QDialog& d) {
                       // Return on a taken name must neither accept nor close the dialog. The
                       // visibility check proves that before Escape rejects it.
                       pressReturn(d);
                       EXPECT_TRUE(d.isVisible());
                       QTest::keyClick(&d, Qt::Key_Escape);
                   },
                   QDialog::Rejected},
        AnswerCase{"cancel_button", "Dawn", [](QDialog& d) { clickButton(&d, "cancelButton"); },
                   QDialog::Rejected}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SavePresetDialog, DraggingTheBackgroundMovesItButNotTheField) {
    SavePresetDialog dialog(nullptr, false);
    dialog.move(300, 200);
    showAndWait(&dialog);
    auto* content = named<QWidget>(&dialog, "contentWidget");
    const QPoint start = dialog.pos();
    // Builds the event by hand with matching local and global positions and delivers it directly.
    // A move reports no button of its own, so the one held down is passed separately.
    const auto send = [](QWidget* to, QEvent::Type type, QPoint local, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(local), QPointF(to->mapToGlobal(local)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    };
    send(content, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    // The pointer goes from (10, 10) to (40, 30), so the dialog must move by (30, 20).
    send(content, QEvent::MouseMove, QPoint(40, 30), Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return dialog.pos() == start + QPoint(30, 20); }));

    // The position after the first drag is the new baseline: a 50 pixel drag inside the field must
    // leave it unchanged.
    const QPoint moved = dialog.pos();
    QLineEdit* field = nameField(dialog);
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(field, QPoint(60, 10));
    QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(60, 10));
    // Runs pending events first, so that a move still in the queue would be seen by the check.
    QApplication::processEvents();
    EXPECT_EQ(dialog.pos(), moved);
}

}  // namespace
