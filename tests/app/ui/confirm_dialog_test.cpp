/*
 * Tests ConfirmDialog, a frameless modal question or notice, from outside: child widgets are
 * looked up by object name, key and mouse events are sent to them, and the exec result, layout and
 * grabbed pixels are checked. Cases that need an answer go through execThen, which runs a callback
 * on the dialog while it is up and gives back its result: 1 for confirm, 0 for cancel or Escape, 2
 * for the alternate button. Where both matter, setCardPresentation() follows setMessage(), because
 * the card look reworks the message already set. The closing tests cover EscapeForRichText, which
 * prepares plain text for setMessage().
 */
#include "app/ui/dialogs/confirm_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "app/ui/rich_text_escape.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "tests/app/ui/modal_test_support.h"
#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;
using quorvex::app::ui::ConfirmDialog;
using quorvex::app::ui::EscapeForRichText;
using quorvex::test::CleanTheme;
using quorvex::test::execThen;
using quorvex::test::ThemedSheet;

namespace {

// Finds a descendant by object name at any depth. A missing one is reported under its name and
// comes back as null, and callers use the pointer straight away, so renaming a widget in the
// dialog means renaming it here.
template <typename T>
T* child(QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QLabel* message(QWidget& dialog) { return child<QLabel>(dialog, "label_message"); }

// The paragraphs a rich text lays out in.
int paragraphCount(const QString& html) {
    // A br element only breaks the line within one text block, while a p element opens a new
    // block, so three lines parted by br count as 1.
    QTextDocument document;
    document.setHtml(html);
    return document.blockCount();
}

// Gives the text as a reader sees it, with entities decoded and tags dropped. A break inside a
// block is stored as Unicode's line separator, which has to compare equal to a plain newline.
QString shownText(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}

TEST(ConfirmDialog, FormDefaultsAndWindowKind) {
    ConfirmDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("DialogConfirm"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirmation"));
    EXPECT_EQ(child<QLabel>(dialog, "label_title")->text(), QStringLiteral("Confirmation"));
    EXPECT_EQ(child<QPushButton>(dialog, "pushButton_cancel")->text(), QStringLiteral("Cancel"));
    auto* confirm = child<QPushButton>(dialog, "pushButton_confirm");
    EXPECT_EQ(confirm->text(), QStringLiteral("Confirm"));
    // A QPushButton inside a QDialog is autoDefault unless told otherwise and could then be
    // pressed by Return; both flags off keep Return from confirming.
    EXPECT_FALSE(confirm->isDefault());
    EXPECT_FALSE(confirm->autoDefault());
    EXPECT_TRUE(dialog.isModal());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(message(dialog)->textFormat(), Qt::RichText);
    EXPECT_EQ(child<QScrollArea>(dialog, "scrollArea")->horizontalScrollBarPolicy(),
              Qt::ScrollBarAlwaysOff);
}

struct ExecCase {
    const char* name;
    std::function<void(QDialog&)> answer;
    int expected;
};

// GoogleTest finds PrintTo by the argument's type and names the case in failure output; without
// it, the struct would be printed as raw bytes.
void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.name; }

class ConfirmDialogExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ConfirmDialogExec, ReturnsTheAnswer) {
    ConfirmDialog dialog;
    dialog.setMessage(QStringLiteral("Discard the changes?"), false);
    dialog.setAlternateText(QStringLiteral("DISCARD"));
    EXPECT_EQ(execThen(dialog, GetParam().answer), GetParam().expected);
}

void click(QDialog& dialog, const char* button) {
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
}

// The last argument turns the case's name into part of the test's name. GoogleTest accepts only
// letters, digits and underscores there, and the names must not repeat within a suite.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConfirmDialogExec,
    ::testing::Values(
        ExecCase{"confirm", [](QDialog& d) { click(d, "pushButton_confirm"); }, 1},
        ExecCase{"cancel", [](QDialog& d) { click(d, "pushButton_cancel"); }, 0},
        ExecCase{"escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0},
        ExecCase{"alternate", [](QDialog& d) { click(d, "pushButton_alternate"); }, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfirmDialog, ReturnNeverConfirmsAndAnswersCancelOnceCancelIsDefault) {
    for (const bool cancelDefault : {false, true}) {
        SCOPED_TRACE(cancelDefault ? "cancel default" : "no default");
        ConfirmDialog dialog;
        dialog.setMessage(QStringLiteral("Remove 3 queue items?"), false);
        if (cancelDefault) dialog.setCancelDefault();
        QSignalSpy confirmed(child<QPushButton>(dialog, "pushButton_confirm"),
                             &QPushButton::clicked);
        bool closedByReturn = false;
        const int result = execThen(dialog, [&](QDialog& d) {
            QTest::keyClick(&d, Qt::Key_Return);
            closedByReturn = !d.isVisible();
            // Escape ends the dialog if Return left it open; otherwise exec would not return. Both
            // ways give 0, so closedByReturn is what tells them apart.
            if (!closedByReturn) QTest::keyClick(&d, Qt::Key_Escape);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(confirmed.count(), 0);
        // Return has to close the dialog only after setCancelDefault(); in the other round either
        // outcome is accepted.
        EXPECT_TRUE(closedByReturn || !cancelDefault);
    }
}

struct FocusCase {
    const char* name;
    bool cancelShown;
    bool alternate;
    QString message;
    // Where the focus starts, then the stops of one round of Tab presses (a label with a link
    // takes two presses: one onto the label, one onto its link).
    std::vector<const char*> stops;
};

void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class ConfirmDialogFocus : public ::testing::TestWithParam<FocusCase> {};

// The focus starts on the button Return answers with (a notice's one button where cancel is
// hidden); Tab goes along the buttons as drawn, and reaches the message only where it scrolls
// or holds a link.
TEST_P(ConfirmDialogFocus, StartsOnTheAnswerAndTabsAlongTheButtons) {
    const FocusCase& c = GetParam();
    ConfirmDialog dialog;
    dialog.setMessage(c.message, false);
    dialog.setCancelVisible(c.cancelShown);
    if (c.alternate) dialog.setAlternateText(QStringLiteral("DISCARD"));
    QStringList stops;
    // The dialog's own focus, which its window has whenever it is active (other test programs
    // on the same display may take the activation away meanwhile).
    execThen(dialog, [&](QDialog& d) {
        QWidget* start = d.focusWidget();
        stops << (start != nullptr ? start->objectName() : QStringLiteral("(none)"));
        // Gives up after eight presses should the focus not come back to its start. The longest
        // rounds expected take three: three buttons, or a label, its link and the way back to the
        // button.
        for (int presses = 0; start != nullptr && presses < 8; ++presses) {
            QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
            const QString name = d.focusWidget()->objectName();
            if (d.focusWidget() == start) {
                stops << name;
                break;
            }
            // The second press on a label with a link moves only to the link and leaves the focus
            // widget as it was, so a repeated name is one stop.
            if (name != stops.back()) stops << name;
        }
        d.done(0);
    });
    QStringList expected;
    for (const char* stop : c.stops) expected << QString::fromLatin1(stop);
    // The round ends where it began, so the first stop is added again: the link case reads
    // pushButton_confirm, label_message, pushButton_confirm.
    expected << expected.front();
    EXPECT_EQ(stops.join(QStringLiteral(" > ")).toStdString(), expected.join(QStringLiteral(" > ")).toStdString());
}

// Eighty lines overrun the height cap and make the scroll area a Tab stop; the short messages
// leave it out. In the notice and the link case cancel is hidden, so confirm takes the first
// focus.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, ConfirmDialogFocus,
    ::testing::Values(
        FocusCase{"question", true, false, QStringLiteral("Remove 3 clips?"),
                  {"pushButton_cancel", "pushButton_confirm"}},
        FocusCase{"three_way", true, true, QStringLiteral("Discard the changes?"),
                  {"pushButton_cancel", "pushButton_alternate", "pushButton_confirm"}},
        FocusCase{"notice", false, false, QStringLiteral("Export failed: disk full."), {"pushButton_confirm"}},
        FocusCase{"scrolling_message", true, false, QStringLiteral("Clip A001_C0%1 failed.<br/>").repeated(80),
                  {"pushButton_cancel", "pushButton_confirm", "scrollArea"}},
        FocusCase{"link", false, false,
                  QStringLiteral("Licensed under the <a href=\"https://www.gnu.org/licenses/\">LGPL</a>."),
                  {"pushButton_confirm", "label_message"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyCase {
    const char* name;
    const char* focus;
    Qt::Key key;
    int expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ConfirmDialogKeys : public ::testing::TestWithParam<KeyCase> {};

// Return answers cancel wherever the focus is; Space presses the focused button.
TEST_P(ConfirmDialogKeys, ReturnAnswersCancelAndSpacePressesTheFocusedButton) {
    const KeyCase& c = GetParam();
    ConfirmDialog dialog;
    dialog.setMessage(QStringLiteral("Discard the changes?"), false);
    dialog.setAlternateText(QStringLiteral("DISCARD"));
    const int result = execThen(dialog, [&](QDialog& d) {
        auto* button = d.findChild<QPushButton*>(QString::fromLatin1(c.focus));
        button->setFocus(Qt::TabFocusReason);
        // Sent to the focused button, as the window system would do; a key that the button ignores
        // passes on to the dialog.
        QTest::keyClick(button, c.key);
    });
    EXPECT_EQ(result, c.expected);
}

// Key_Return is the main key and Key_Enter the one on the keypad, and the dialog has to treat both
// alike. The Space rows show that a focused button still gives its own result: 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConfirmDialogKeys,
    ::testing::Values(KeyCase{"return_on_cancel", "pushButton_cancel", Qt::Key_Return, 0},
                      KeyCase{"return_on_confirm", "pushButton_confirm", Qt::Key_Return, 0},
                      KeyCase{"enter_on_alternate", "pushButton_alternate", Qt::Key_Enter, 0},
                      KeyCase{"space_on_cancel", "pushButton_cancel", Qt::Key_Space, 0},
                      KeyCase{"space_on_confirm", "pushButton_confirm", Qt::Key_Space, 1},
                      KeyCase{"space_on_alternate", "pushButton_alternate", Qt::Key_Space, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A notice's one button is its answer: Return and keypad Enter press it; a key held down from
// before the notice came up (its repeats) presses nothing.
TEST(ConfirmDialog, ANoticesOneButtonAnswersReturnAndEnterButNotAHeldKey) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int expected;
    };
    for (const Case& c : {Case{"Return", Qt::Key_Return, Qt::NoModifier, false, 1},
                          Case{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 1},
                          Case{"held Return", Qt::Key_Return, Qt::NoModifier, true, 0}}) {
        SCOPED_TRACE(c.name);
        ConfirmDialog dialog;
        dialog.setMessage(QStringLiteral("Export failed: disk full."), true);
        // Hiding cancel is what makes this a notice: here Return answers 1, whereas with cancel
        // shown it answers 0.
        dialog.setCancelVisible(false);
        dialog.setConfirmText(QStringLiteral("OK"));
        const int result = execThen(dialog, [&](QDialog& d) {
            // Built by hand because QTest::keyClick has no way to set the auto-repeat flag. The
            // event goes to the focus widget, which in a notice is the one button.
            QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
            QApplication::sendEvent(d.focusWidget(), &press);
            // A pressed button clicks a moment later.
            if (!QTest::qWaitFor([&] { return !d.isVisible(); }, 500)) QTest::keyClick(&d, Qt::Key_Escape);
        });
        EXPECT_EQ(result, c.expected);
    }
}

// A ring in the focus colour surrounds the focused button, the accent-coloured confirm button
// included, light and dark, plain and card look; an unfocused button has none.
TEST(ConfirmDialog, ARingMarksTheFocusedButton) {
    for (const bool dark : {false, true}) {
        for (const bool card : {false, true}) {
            const QString look = QStringLiteral("%1%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                            card ? QStringLiteral("_card") : QString());
            SCOPED_TRACE(look.toStdString());
            ThemedSheet sheet(dark);
            const QColor focusColour = theme::activeBrandThemePalette(dark).FOCUS;
            ConfirmDialog dialog(nullptr, dark);
            dialog.setMessage(QStringLiteral("Remove this clip? Edited information will not be saved."), false);
            dialog.setConfirmText(QStringLiteral("Remove"));
            dialog.setCardPresentation(card);
            dialog.show();
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            auto* cancel = child<QPushButton>(dialog, "pushButton_cancel");
            auto* confirm = child<QPushButton>(dialog, "pushButton_confirm");
            // Two pixels out from a button's left edge, at its middle: the ring's stroke. The
            // ring shows while the window is active (other programs on the display may take
            // that away).
            auto ringBeside = [&](QPushButton* button) {
                dialog.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
                QTest::qWait(20);
                const QImage shot = dialog.grab().toImage();
                // The point is in the dialog's logical pixels, the grab in device pixels: at a
                // ratio of 2, (50, 100) is read at (100, 200). name() leaves out alpha, so plain
                // colours are compared.
                const QPoint at = button->mapTo(&dialog, QPoint(-2, button->height() / 2));
                return QColor(shot.pixel(at * shot.devicePixelRatio())).name().toStdString();
            };
            const std::string ring = focusColour.name().toStdString();
            // Both buttons are probed before and after the focus moves: the match proves that the
            // ring is drawn, the mismatch that it belongs to the focused button alone.
            EXPECT_EQ(dialog.focusWidget(), cancel);
            EXPECT_EQ(ringBeside(cancel), ring) << "beside the focused cancel";
            EXPECT_NE(ringBeside(confirm), ring) << "beside the unfocused confirm";
            confirm->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(ringBeside(confirm), ring) << "beside the focused confirm";
            EXPECT_NE(ringBeside(cancel), ring) << "beside the unfocused cancel";
            // The dialog's own screenshot.
            QDir().mkpath(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR));
            EXPECT_TRUE(dialog.grab().save(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/confirm_dialog_focus_%1.png").arg(look)));
            dialog.done(0);
        }
    }
}

TEST(ConfirmDialog, AlternateButtonIsMadeOnceBetweenCancelAndConfirm) {
    ConfirmDialog dialog;
    dialog.setAlternateText(QStringLiteral("DISCARD"));
    auto* alternate = child<QPushButton>(dialog, "pushButton_alternate");
    // The second call must relabel the button found above, not add another; alternate therefore
    // stays valid across it.
    dialog.setAlternateText(QStringLiteral("SKIP"));
    EXPECT_EQ(dialog.findChildren<QPushButton*>(QStringLiteral("pushButton_alternate")).size(), 1);
    EXPECT_EQ(alternate->text(), QStringLiteral("SKIP"));
    EXPECT_FALSE(alternate->autoDefault());
    auto* row = dialog.findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout_buttons"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->indexOf(alternate) + 1,
              row->indexOf(child<QPushButton>(dialog, "pushButton_confirm")));
    EXPECT_LT(row->indexOf(child<QPushButton>(dialog, "pushButton_cancel")),
              row->indexOf(alternate));
    // isHidden() reports the button's own flag. isVisible() would be false here in any case, since
    // the dialog isn't shown.
    EXPECT_FALSE(alternate->isHidden());
    dialog.setAlternateText(QString());
    EXPECT_TRUE(alternate->isHidden());
}

struct SizeCase {
    const char* name;
    QString text;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ConfirmDialogSize : public ::testing::TestWithParam<SizeCase> {};

// Sizes are read right after setMessage(), before any show, so the dialog has to measure itself in
// that call.
TEST_P(ConfirmDialogSize, StaysBetween480And700WideAndUnderTheCap) {
    ConfirmDialog dialog;
    dialog.setMessage(GetParam().text, false);
    EXPECT_GE(dialog.width(), 480);
    EXPECT_LE(dialog.width(), 700);
    // The test screen is 1080 px high, so the cap is the full 620.
    EXPECT_EQ(dialog.maximumHeight(), 620);
    EXPECT_LE(dialog.height(), 620);
    EXPECT_EQ(child<QScrollArea>(dialog, "scrollArea")->isHidden(), GetParam().text.isEmpty());
}

// The messages strain different limits: many lines would overrun the height cap, and 400 letters
// without a space give word wrap nothing to break at, yet the width must stay within 700.
INSTANTIATE_TEST_SUITE_P(
    Messages, ConfirmDialogSize,
    ::testing::Values(
        SizeCase{"empty", QString()}, SizeCase{"short", QStringLiteral("Saved.")},
        SizeCase{"long_line",
                 QStringLiteral("A001_C002_0101AB.qvxc could not be read ").repeated(12)},
        SizeCase{"many_lines",
                 QStringLiteral("Export failed for clip A001_C0%1.<br/>").repeated(80)},
        SizeCase{"unbroken", QString(400, QLatin1Char('W'))}),
    [](const auto& info) { return std::string(info.param.name); });

// A message that fits under the cap shows whole, also when it follows a shorter one and when
// the card look spreads it into paragraphs.
TEST(ConfirmDialog, EachMessageAndTheCardLookAreMeasuredAfresh) {
    for (const bool card : {false, true}) {
        SCOPED_TRACE(card ? "card" : "plain");
        ConfirmDialog dialog;
        // If the height measured for this short message were kept, the six lines set after it
        // would be cut off.
        dialog.setMessage(QStringLiteral("Saved."), false);
        dialog.setMessage(QStringLiteral("Paragraph<br/>").repeated(6), false);
        dialog.setCardPresentation(card);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QWidget* viewport = child<QScrollArea>(dialog, "scrollArea")->viewport();
        // heightForWidth() is the height the wrapped text needs at the viewport's width; a
        // viewport at least that tall shows it without scrolling.
        EXPECT_GE(viewport->height(), message(dialog)->heightForWidth(viewport->width()));
    }
}

TEST(ConfirmDialog, HeightCapFollowsShortScreens) {
    // The cap is the available height less 24, held between 320 and 620: 600 gives 576, 344 gives
    // exactly 320, 330 would give 306 and is raised to 320, and 645 would give 621 and is lowered
    // to 620. A height of 0 is the exception and gives the full 620.
    const struct {
        int available;
        int cap;
    } cases[] = {{0, 620},   {300, 320}, {330, 320}, {344, 320},
                 {600, 576}, {644, 620}, {645, 620}, {1080, 620}};
    for (const auto& c : cases)
        EXPECT_EQ(ConfirmDialog::heightCapForAvailableHeight(c.available), c.cap) << c.available;
}

TEST(ConfirmDialog, ErrorMarkSwitchesTheMessageColourAtOnce) {
    ThemedSheet sheet(true);
    const theme::BrandThemePalette palette = theme::activeBrandThemePalette(true);
    ConfirmDialog dialog(nullptr, true);
    QLabel* label = message(dialog);
    dialog.setMessage(QStringLiteral("Disk full"), true);
    // Qt doesn't reapply a style sheet when a property it selects on changes, so a label coloured
    // that way has to be restyled. The palette is read with no event loop turn in between, so the
    // new colour must be in place when setMessage() returns.
    EXPECT_TRUE(label->property("isError").toBool());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), palette.ERROR);
    dialog.setMessage(QStringLiteral("Done"), false);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), palette.TEXT);
}

TEST(ConfirmDialog, AccentPlaceholderFollowsTheAppearance) {
    CleanTheme clean;
    ConfirmDialog dialog(nullptr, true);
    dialog.setMessage(QStringLiteral("Keep <span style=\"color:{{THEME_ACCENT}}\">A001</span>, "
                                     "<span style=\"color:{{THEME_ERROR}}\">x</span>"),
                      false);
    const auto dark = theme::activeBrandThemePalette(true);
    const auto light = theme::activeBrandThemePalette(false);
    // Guards the checks below: with equal accents in both appearances, the text couldn't hold the
    // light one and lack the dark one.
    ASSERT_NE(dark.ACTIVE_FOREGROUND, light.ACTIVE_FOREGROUND);
    EXPECT_TRUE(message(dialog)->text().contains(theme::qssColor(dark.ACTIVE_FOREGROUND)));
    EXPECT_TRUE(message(dialog)->text().contains(theme::qssColor(dark.ERROR)));
    EXPECT_FALSE(message(dialog)->text().contains(QStringLiteral("{{")));
    // The placeholders are gone from the shown text by now, so the dialog has to go back to the
    // message as it was set to find where the new colours belong.
    dialog.applyTheme(false);
    EXPECT_TRUE(message(dialog)->text().contains(theme::qssColor(light.ACTIVE_FOREGROUND)));
    EXPECT_FALSE(message(dialog)->text().contains(theme::qssColor(dark.ACTIVE_FOREGROUND)));
}

TEST(ConfirmDialog, CardLookTurnsBreaksIntoParagraphsOfTheStoredMessage) {
    ConfirmDialog dialog;
    dialog.setMessage(QStringLiteral("First<br/>Second<br/>Third"), false);
    EXPECT_EQ(paragraphCount(message(dialog)->text()), 1);
    // Splitting happens in this call, on the message set before it, so the order of the two calls
    // decides whether breaks become paragraphs.
    dialog.setCardPresentation(true);
    EXPECT_EQ(paragraphCount(message(dialog)->text()), 3);
    // Three lines give two paragraphs with a 12 px top margin, because the first one has none.
    EXPECT_EQ(message(dialog)->text().count(QStringLiteral("<p style=\"margin-top:12px\">")), 2);
    // An appearance switch keeps the paragraphs.
    dialog.applyTheme(false);
    EXPECT_EQ(paragraphCount(message(dialog)->text()), 3);
    // A message set after the card look keeps its plain breaks.
    dialog.setMessage(QStringLiteral("One<br/>Two"), false);
    EXPECT_EQ(paragraphCount(message(dialog)->text()), 1);
    EXPECT_TRUE(message(dialog)->text().contains(QStringLiteral("<br/>")));
}

TEST(ConfirmDialog, CardLookSwitchesLayoutAndBack) {
    ConfirmDialog dialog;
    dialog.setMessage(QStringLiteral("Delete this preset?"), false);
    auto* header = child<QWidget>(dialog, "headerWidget");
    auto* content = child<QWidget>(dialog, "contentWidget");
    auto* cancel = child<QPushButton>(dialog, "pushButton_cancel");
    auto* confirm = child<QPushButton>(dialog, "pushButton_confirm");
    auto* row = dialog.findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout_buttons"));
    ASSERT_NE(row, nullptr);

    dialog.setCardPresentation(true);
    EXPECT_EQ(dialog.property("confirmStyle").toString(), QStringLiteral("card"));
    EXPECT_EQ(header->property("confirmStyle").toString(), QStringLiteral("card"));
    EXPECT_EQ(child<QLabel>(dialog, "label_title")->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(content->layout()->contentsMargins(), QMargins(28, 28, 28, 24));
    // Stretch 1 and the Expanding policy let the buttons grow with the card's row; the plain look
    // goes back to 0 and Minimum.
    EXPECT_EQ(row->stretch(row->indexOf(confirm)), 1);
    EXPECT_EQ(row->spacing(), 10);
    EXPECT_EQ(cancel->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    dialog.setCardPresentation(false);
    EXPECT_EQ(dialog.property("confirmStyle").toString(), QString());
    EXPECT_EQ(child<QLabel>(dialog, "label_title")->alignment(), Qt::AlignCenter);
    EXPECT_EQ(content->layout()->contentsMargins(), QMargins(1, 1, 1, 1));
    EXPECT_EQ(row->stretch(row->indexOf(confirm)), 0);
    EXPECT_EQ(confirm->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
}

TEST(ConfirmDialog, SheetsDrawThePlainBodyOnThePanelAndTheCardOnOneSurface) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ThemedSheet sheet(dark);
        const theme::BrandThemePalette palette = theme::activeBrandThemePalette(dark);
        for (const bool card : {false, true}) {
            ConfirmDialog dialog(nullptr, dark);
            dialog.setMessage(QStringLiteral("Remove this queue item?"), false);
            dialog.setCardPresentation(card);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            const QImage shot = dialog.grab().toImage();
            auto* body = child<QWidget>(dialog, "bodyWidget");
            // Sampled in the middle, 4 px below the body's top edge, where bare background is
            // expected rather than text.
            const QPoint inBody = body->mapTo(&dialog, QPoint(body->width() / 2, 4));
            EXPECT_EQ(QColor(shot.pixel(inBody)), card ? palette.SURFACE : palette.PANEL)
                << (card ? "card" : "plain");
            // The rounded corners stay transparent.
            EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
        }
    }
}

// Presses on a drag surface and moves the pointer by delta, in global coordinates.
void drag(QWidget* surface, QPoint from, QPoint to) {
    // Both points are global. sendEvent() delivers at once, so the dialog's position can be read
    // right after the call. mapFromGlobal() is called anew for the release, since the surface may
    // have moved with the dialog by then.
    QMouseEvent press(QEvent::MouseButtonPress, surface->mapFromGlobal(from), from, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &press);
    // A move has no button of its own, hence Qt::NoButton, but lists the left one as held, which
    // is how a drag differs from hovering.
    QMouseEvent move(QEvent::MouseMove, surface->mapFromGlobal(to), to, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, surface->mapFromGlobal(to), to, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &release);
}

TEST(ConfirmDialog, DraggingStaysEightPixelsInsideTheParentWindow) {
    QWidget window;
    window.setGeometry(200, 150, 900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ConfirmDialog dialog(&window);
    dialog.setMessage(QStringLiteral("Close while exports are pending?"), false);
    dialog.move(400, 400);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect frame = window.frameGeometry();
    auto* header = child<QWidget>(dialog, "headerWidget");
    const QPoint grip = header->mapToGlobal(QPoint(20, 10));
    // The grip's place within the dialog. Adding it to the new position after a drag gives a point
    // that is on the header again.
    const QPoint gripOffset = grip - dialog.frameGeometry().topLeft();

    drag(header, grip, grip + QPoint(30, -20));
    EXPECT_EQ(dialog.pos(), QPoint(430, 380));

    const QPoint start = dialog.pos() + gripOffset;
    drag(header, start, start - QPoint(2000, 2000));
    EXPECT_EQ(dialog.pos(), frame.topLeft() + QPoint(8, 8));

    const QPoint again = dialog.pos() + gripOffset;
    drag(header, again, again + QPoint(3000, 3000));
    // QRect::right() is the last column inside, left + width - 1. For a frame 900 px wide starting
    // at 200 it is 1099, so a 480 px wide dialog stops at x = 1099 - 480 - 8 = 611.
    EXPECT_EQ(dialog.pos(),
              QPoint(frame.right() - dialog.width() - 8, frame.bottom() - dialog.height() - 8));

    // The body drags only in the card look.
    dialog.move(400, 400);
    auto* body = child<QWidget>(dialog, "bodyWidget");
    const QPoint before = dialog.pos();
    const QPoint inBody = body->mapToGlobal(QPoint(4, 4));
    drag(body, inBody, inBody - QPoint(50, 50));
    // The dialog hasn't moved, so inBody serves for the second drag as well, which takes the
    // dialog from (400, 400) to (350, 350).
    EXPECT_EQ(dialog.pos(), before);
    dialog.setCardPresentation(true);
    drag(body, inBody, inBody - QPoint(50, 50));
    EXPECT_EQ(dialog.pos(), before - QPoint(50, 50));
}

TEST(ConfirmDialog, WithoutParentDraggingIsFree) {
    ConfirmDialog dialog;
    dialog.move(300, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* header = child<QWidget>(dialog, "headerWidget");
    const QPoint grip = header->mapToGlobal(QPoint(10, 10));
    // From (300, 300) this leads to (5, 1), closer to the screen's corner than the 8 px kept
    // inside a parent, so a limit applied here would show.
    drag(header, grip, grip - QPoint(295, 299));
    EXPECT_EQ(dialog.pos(), QPoint(5, 1));
}

TEST(ConfirmDialog, CopyTakesExactlyTheSelection) {
    ConfirmDialog dialog;
    dialog.setMessage(QStringLiteral("Clip A001 failed"), true);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(&dialog, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    // Starts at index 5 and takes 4 characters: in "Clip A001 failed" that is "A001".
    message(dialog)->setSelection(5, 4);
    QTest::keyClick(&dialog, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("A001"));
}

TEST(EscapeForRichText, EscapesMarkupBreaksAndPlaceholders) {
    // The ampersand of an entity made here must not be escaped a second time. A carriage return
    // followed by a newline gives one break, not two. Braces become character references, so a
    // search for double braces finds no placeholder in text that came from outside.
    const struct {
        const char* plain;
        const char* escaped;
    } cases[] = {
        {"A001_C002.qvxc", "A001_C002.qvxc"},
        {"<b>bold</b> & \"quoted\"", "&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;"},
        {"first\nsecond", "first<br/>second"},
        {"dos\r\nline\rold mac", "dos<br/>line<br/>old mac"},
        {"{{THEME_ACCENT}}", "&#123;&#123;THEME_ACCENT&#125;&#125;"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeForRichText(QString::fromUtf8(c.plain)), QString::fromUtf8(c.escaped))
            << c.plain;
}

TEST(EscapeForRichText, ConfirmDialogShowsEscapedTextAsWritten) {
    const QString plain =
        QStringLiteral("Could not write \"/media/<card>/A&B {{THEME_ACCENT}}.dng\":\nNo space");
    ConfirmDialog dialog;
    dialog.setMessage(QStringLiteral("Export failed:<br/>") + EscapeForRichText(plain), true);
    // Only the prefix is real markup. The references for the braces are decoded when the text is
    // laid out, after placeholders have been replaced, so the path shows character by character as
    // written.
    EXPECT_EQ(shownText(message(dialog)->text()), QStringLiteral("Export failed:\n") + plain);
}

}  // namespace
