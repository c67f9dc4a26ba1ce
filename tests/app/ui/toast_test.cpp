/*
 * Checks how toasts size, place, replace and remove themselves. Except in the palette test, a
 * toast is created by showToast and picked up again through current(), which is static and so
 * shared by the whole test process; the fixture therefore closes the current toast after each
 * test. Deletion can be deferred, so tests run flushDeletes before they expect a QPointer to a
 * toast to be null.
 */
#include "app/ui/widgets/toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include "app/ui/theme/brand_theme_palette.h"
#include "tests/app/ui/theme_test_support.h"

using quorvex::app::ui::Toast;
using quorvex::test::CleanTheme;
using quorvex::test::ScopedEnv;

namespace {

// Delivers pending deleteLater requests for all objects first, because processEvents alone does
// not handle DeferredDelete events, and then lets the remaining events run.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class ToastTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the last toast is closed and deleted
    // while clean still exists.
    void TearDown() override {
        if (Toast* toast = Toast::current()) toast->close();
        flushDeletes();
    }
    CleanTheme clean;
};

// The limit is 85% of the parent with a floor of 200: a parent of 1000 gives 850, while 200 would
// give 170 and 100 would give 85, so both are raised to 200 and the toast may be wider than its
// window.
struct WidthCase {
    int parentWidth;
    int expectedWidth;
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << "parent width " << c.parentWidth; }

class ToastWidth : public ToastTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(ToastWidth, LongTextIsElidedToTheParentLimit) {
    const WidthCase& c = GetParam();
    QWidget window;
    window.resize(c.parentWidth, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // 480 characters, meant to be wider than 850 pixels, so that each case has to cut the text and
    // end it in U+2026, the ellipsis.
    const QString text = QString(QStringLiteral("export queue item added ")).repeated(20);
    Toast::showToast(&window, text, 5000);
    Toast* toast = Toast::current();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->width(), c.expectedWidth);
    EXPECT_TRUE(toast->text().endsWith(QChar(0x2026))) << toast->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ToastWidth,
                         ::testing::Values(WidthCase{1000, 850}, WidthCase{200, 200},
                                           WidthCase{100, 200}),
                         [](const auto& info) {
                             return "parent" + std::to_string(info.param.parentWidth);
                         });

TEST_F(ToastTest, ShortTextKeepsItsNaturalWidthAndSitsTopCentre) {
    QWidget window;
    window.setGeometry(100, 120, 800, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Toast::showToast(&window, QStringLiteral("3 items added"), 5000);
    Toast* toast = Toast::current();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), QStringLiteral("3 items added"));
    EXPECT_LT(toast->width(), 400);
    // The toast is a window of its own, so its position is in screen coordinates. With the anchor
    // at 100, 120 and 800 wide, a toast 200 wide would sit at x = 100 + 600 / 2 = 400 and y = 120
    // + 20 = 140.
    const QRect anchor(window.mapToGlobal(QPoint(0, 0)), window.size());
    EXPECT_EQ(toast->anchorGeometry(), anchor);
    EXPECT_EQ(toast->pos(),
              QPoint(anchor.left() + (anchor.width() - toast->width()) / 2, anchor.top() + 20));
    // Never focus, never in the way of the mouse.
    EXPECT_TRUE(toast->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(toast->windowFlags().testFlag(Qt::ToolTip));
}

// A file name that looks like markup is shown as it is.
TEST_F(ToastTest, TextIsNeverReadAsMarkup) {
    const QString text = QStringLiteral("<b>clip</b>&amp;.qvxc: File not found");
    Toast::showToast(nullptr, text, 5000);
    Toast* toast = Toast::current();
    ASSERT_NE(toast, nullptr);
    auto* label = toast->findChild<QLabel*>(QStringLiteral("toast_label"));
    ASSERT_NE(label, nullptr);
    // QLabel's default AutoText would take the b tag for rich text. Comparing the text is not
    // enough, since a label returns its source string whatever the format.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(toast->text(), text);
}

TEST_F(ToastTest, WithoutParentItCentresOnThePrimaryScreen) {
    Toast::showToast(nullptr, QStringLiteral("Saved"), 5000);
    Toast* toast = Toast::current();
    ASSERT_NE(toast, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(toast->pos(),
              QPoint(screen.left() + (screen.width() - toast->width()) / 2, screen.top() + 20));
}

TEST_F(ToastTest, ANewToastReplacesTheOldAtOnce) {
    QWidget window;
    window.resize(600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Toast::showToast(&window, QStringLiteral("first"), 5000);
    QPointer<Toast> first = Toast::current();
    Toast::showToast(&window, QStringLiteral("second"), 5000);
    QPointer<Toast> second = Toast::current();
    EXPECT_NE(first.data(), second.data());
    // The old toast may be deleted already or only hidden until the deferred deletion runs; both
    // count as replaced.
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
}

TEST_F(ToastTest, FollowsItsWindowAndClosesWithIt) {
    QWidget window;
    window.setGeometry(50, 60, 600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Toast::showToast(&window, QStringLiteral("moving"), 5000);
    QPointer<Toast> toast = Toast::current();
    ASSERT_FALSE(toast.isNull());
    window.resize(900, 300);
    QCoreApplication::processEvents();
    const QRect anchor(window.mapToGlobal(QPoint(0, 0)), window.size());
    EXPECT_EQ(toast->x(), anchor.left() + (anchor.width() - toast->width()) / 2);

    // The 5000 ms lifetime is far from over, so hiding the window must be what removes the toast.
    window.hide();
    flushDeletes();
    EXPECT_TRUE(toast.isNull());
    EXPECT_EQ(Toast::current(), nullptr);
}

TEST_F(ToastTest, FadesOutAndDeletesItselfAfterItsTime) {
    Toast::showToast(nullptr, QStringLiteral("brief"), 30);
    QPointer<Toast> toast = Toast::current();
    ASSERT_FALSE(toast.isNull());
    // Polls for up to 3000 ms, which leaves time for the fade after the 30 ms display, and stops
    // as soon as the toast is gone.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            flushDeletes();
            return toast.isNull();
        },
        3000));
    EXPECT_EQ(Toast::current(), nullptr);
}

TEST_F(ToastTest, TakesItsColoursFromThePalette) {
    Toast toast(nullptr, QStringLiteral("themed"));
    toast.applyTheme(true);
    const auto dark = quorvex::app::ui::theme::activeBrandThemePalette(true);
    EXPECT_EQ(toast.background(), dark.SURFACE);
    EXPECT_EQ(toast.border(), dark.BORDER);
    const QLabel* label = toast.findChild<QLabel*>(QStringLiteral("toast_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("color: #EDEDED")));
    toast.applyTheme(false);
    EXPECT_EQ(toast.background(), QColor(Qt::white));
}

}  // namespace
