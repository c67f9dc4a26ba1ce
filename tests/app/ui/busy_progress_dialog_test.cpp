/*
 * Drives the progress dialog through its setters and through real key and mouse events, then
 * inspects its named child widgets. Cancelling by button or Escape emits canceled while the dialog
 * is still visible, and then hides it with a Rejected result. Turning cancelling off blocks that
 * route and close() as well, and a reset does not turn it back on. Object names matter here,
 * because both the child lookups and the style sheet selectors depend on them.
 */
#include "app/ui/dialogs/busy_progress_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/ui/theme/brand_theme_palette.h"
#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;
using quorvex::app::ui::BusyProgressDialog;

namespace {

// Searches the whole widget tree below the dialog. It uses EXPECT because the ASSERT macros work
// only in functions returning void, so a missing child is reported by name and null is returned.
template <typename T>
T* child(QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(BusyProgressDialog, IsAFixedWidthApplicationModalFramelessBox) {
    BusyProgressDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("DialogBusyProgress"));
    // Compared for equality, so an additional flag fails as surely as a missing one.
    EXPECT_EQ(dialog.windowFlags(),
              Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    // Equal minimum and maximum are what fix the width; the same pairing fixes the button height
    // below.
    EXPECT_EQ(dialog.minimumWidth(), 420);
    EXPECT_EQ(dialog.maximumWidth(), 420);
    auto* cancel = child<QPushButton>(dialog, "pushButton_cancel");
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(cancel->minimumHeight(), 32);
    EXPECT_EQ(cancel->maximumHeight(), 32);
    EXPECT_EQ(cancel->minimumWidth(), 96);
    EXPECT_EQ(child<QProgressBar>(dialog, "progressBar_busy")->maximumHeight(), 10);
    // Only existence is checked here, by the expectation inside the helper.
    for (const char* name : {"contentWidget", "headerWidget", "bodyWidget"})
        child<QWidget>(dialog, name);
}

TEST(BusyProgressDialog, ShowsTitleMessageAndProgressAndResetClearsThem) {
    BusyProgressDialog dialog;
    dialog.setTitle(QStringLiteral("Importing"));
    dialog.setLabelText(QStringLiteral("12 of 40 clips"));
    dialog.setRange(0, 40);
    dialog.setValue(12);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Importing"));
    EXPECT_EQ(child<QLabel>(dialog, "label_title")->text(), QStringLiteral("Importing"));
    EXPECT_EQ(child<QLabel>(dialog, "label_message")->text(), QStringLiteral("12 of 40 clips"));
    auto* bar = child<QProgressBar>(dialog, "progressBar_busy");
    EXPECT_EQ(bar->value(), 12);
    dialog.reset();
    // QProgressBar marks "no progress yet" with a value one below its minimum. With a minimum of 0
    // that is -1, which is distinct from a real 0 percent.
    EXPECT_EQ(bar->value(), bar->minimum() - 1);
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
    EXPECT_TRUE(child<QLabel>(dialog, "label_title")->text().isEmpty());
    EXPECT_TRUE(child<QLabel>(dialog, "label_message")->text().isEmpty());
}

TEST(BusyProgressDialog, CancelAndEscapeEmitCanceledBeforeClosing) {
    // A new dialog is built for each route, so the signal count and result of the first cannot
    // leak into the second.
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "escape" : "cancel button");
        BusyProgressDialog dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        bool visibleWhenCanceled = false;
        QSignalSpy canceled(&dialog, &BusyProgressDialog::canceled);
        // Visibility has to be captured inside the handler. The connection is direct, so it runs
        // during the emission; once the key press or click returns, the dialog is already hidden
        // and the order could no longer be told.
        QObject::connect(&dialog, &BusyProgressDialog::canceled,
                         [&] { visibleWhenCanceled = dialog.isVisible(); });
        if (byEscape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(dialog, "pushButton_cancel"), Qt::LeftButton);
        EXPECT_EQ(canceled.count(), 1);
        EXPECT_TRUE(visibleWhenCanceled);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

TEST(BusyProgressDialog, NotCancelableIgnoresEscapeAndCloseAlsoAfterReset) {
    BusyProgressDialog dialog;
    dialog.setCancelable(false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy canceled(&dialog, &BusyProgressDialog::canceled);
    // isHidden reports the button's own explicit state, whereas isVisible would also depend on its
    // parents being shown.
    EXPECT_TRUE(child<QPushButton>(dialog, "pushButton_cancel")->isHidden());
    for (const bool afterReset : {false, true}) {
        SCOPED_TRACE(afterReset ? "after reset" : "before reset");
        // The second pass repeats the same checks after a reset, which clears the texts and
        // progress but must keep the cancel lock.
        if (afterReset) dialog.reset();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Closing does not go through the key handling, so it needs its own refusal. The dialog
        // must survive both attempts, or the next pass would be sending keys to a hidden window.
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(canceled.count(), 0);
        EXPECT_TRUE(child<QPushButton>(dialog, "pushButton_cancel")->isHidden());
    }
    dialog.setCancelable(true);
    EXPECT_FALSE(child<QPushButton>(dialog, "pushButton_cancel")->isHidden());
    // The same key now cancels, and the count goes from 0 to 1. This shows that the lock blocked
    // the earlier presses and that the events do reach the dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(canceled.count(), 1);
}

TEST(BusyProgressDialog, ThemeColoursTheBarAndSurfaces) {
    quorvex::test::CleanTheme clean;
    BusyProgressDialog dialog(nullptr, false);
    // The same dialog is themed twice, so the dark colours must appear even after a light sheet
    // was applied.
    for (const bool dark : {false, true}) {
        dialog.applyTheme(dark);
        const theme::BrandThemePalette p = theme::activeBrandThemePalette(dark);
        const QString sheet = dialog.styleSheet();
        // These are literal fragments of the sheet, so spacing and the order of declarations
        // within a rule matter. Reordering them in the dialog fails here even when the look is
        // unchanged.
        for (const QString& rule :
             {QStringLiteral("QProgressBar::chunk { background: %1;")
                  .arg(theme::qssColor(p.PRIMARY)),
              QStringLiteral("QWidget#bodyWidget { background: %1;").arg(theme::qssColor(p.PANEL)),
              QStringLiteral("QPushButton:focus { border-color: %1;").arg(theme::qssColor(p.FOCUS)),
              QStringLiteral("QPushButton:disabled { background: %1; border-color: %2; color: %3;")
                  .arg(theme::qssColor(p.DISABLED_SURFACE), theme::qssColor(p.DISABLED_BORDER),
                       theme::qssColor(p.DISABLED_FOREGROUND))})
            EXPECT_TRUE(sheet.contains(rule)) << rule.toStdString();
    }
}

}  // namespace
