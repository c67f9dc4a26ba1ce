/*
 * Drives the title bar widget through its public accessors and synthetic Qt events, then reads the
 * outcome from geometry, signal spies and grabbed pixels. The fixture builds a frameless window,
 * puts the bar at its top and waits until it is exposed, because visibility and layout positions
 * only mean something once the window is shown. The joined title and the hovered close button need
 * no window on screen and are tested on standalone widgets.
 */
#include "app/ui/widgets/custom_title_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using quorvex::app::ui::CustomTitleBar;
using quorvex::app::ui::TitleBarButton;

namespace {

// Needs a child QLabel with exactly this object name, since the lookup result is dereferenced
// directly.
QString titleText(const CustomTitleBar& bar) {
    return bar.findChild<QLabel*>(QStringLiteral("titleBarTitle"))->text();
}

TEST(CustomTitleBar, TitleJoinsTheBaseTitleAndTheClip) {
    CustomTitleBar bar;
    // The cases run in order on one bar, so each title must replace the last: the third result may
    // not contain "Clip A". An empty title gives the base title alone, without the dash.
    const struct {
        const char* title;
        const char* shown;
    } cases[] = {
        {"", "QUORVEX Ruru"},
        {"Clip A", "QUORVEX Ruru \u2014 Clip A"},
        {"A011_C002.qvxc", "QUORVEX Ruru \u2014 A011_C002.qvxc"},
    };
    EXPECT_EQ(titleText(bar), QStringLiteral("QUORVEX Ruru"));
    for (const auto& c : cases) {
        bar.setTitle(QString::fromUtf8(c.title));
        EXPECT_EQ(titleText(bar), QString::fromUtf8(c.shown));
        // The getter returns the joined text, not the argument: after setTitle("Clip A") it
        // includes the base title and the dash.
        EXPECT_EQ(bar.title(), QString::fromUtf8(c.shown));
    }
}

class TitleBarWindow : public ::testing::Test {
protected:
    // A failed ASSERT in here makes gtest skip the test body, so the tests can rely on an exposed
    // window.
    void SetUp() override {
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new CustomTitleBar(&window);
        // One menu gives the menu bar an entry to lay out, so that its centre is a meaningful
        // point for the drag zone test.
        bar->menuBar()->addMenu(QStringLiteral("File"));
        layout->addWidget(bar);
        layout->addStretch(1);
        window.resize(900, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    // Owned by the window through Qt's parent link, so the fixture must not delete it.
    CustomTitleBar* bar = nullptr;
};

TEST_F(TitleBarWindow, ButtonsAndMenuAreNoDragZoneButTheTitleIs) {
    EXPECT_EQ(bar->height(), 32);
    EXPECT_EQ(bar->titleBarHeight(), 32);
    EXPECT_EQ(bar->resizeBorderWidth(), 8);
    const QPoint centre(bar->width() / 2, 16);
    EXPECT_TRUE(bar->isDragZone(centre));
    // geometry() is relative to the parent widget; its centre serves as a bar coordinate for
    // widgets placed directly in the bar.
    EXPECT_FALSE(bar->isDragZone(bar->closeButtonWidget()->geometry().center()));
    EXPECT_FALSE(bar->isDragZone(bar->menuBar()->geometry().center()));
    EXPECT_EQ(bar->windowControlsLeft(), bar->minimizeButtonWidget()->x());

    auto* extra = new QToolButton;
    bar->trailingActionsLayout()->addWidget(extra);
    // Qt shows and lays out a widget added to a visible layout through queued events; without this
    // call the button would not have its final position yet.
    QApplication::processEvents();
    // The position is mapped explicitly, so this holds whatever widget the trailing layout makes
    // the button's parent.
    EXPECT_FALSE(bar->isDragZone(QRect(extra->mapTo(bar, QPoint(0, 0)), extra->size()).center()));

    bar->setNativeTitleOnly(true);
    EXPECT_FALSE(bar->menuBar()->isVisible());
    EXPECT_TRUE(bar->isDragZone(QPoint(10, 10)));
}

TEST_F(TitleBarWindow, DoubleClickOnTheTitleMaximisesOrRestores) {
    QSignalSpy maximize(bar, &CustomTitleBar::maximizeClicked);
    QSignalSpy restore(bar, &CustomTitleBar::restoreClicked);
    const QPoint title(bar->width() / 2, 16);
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, title);
    EXPECT_EQ(maximize.count(), 1);
    EXPECT_EQ(restore.count(), 0);

    // No slot is connected to maximizeClicked here, so the test changes the window state itself.
    // The next double click must then ask for a restore, and the maximize count stays at 1.
    window.setWindowState(Qt::WindowMaximized);
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, title);
    EXPECT_EQ(restore.count(), 1);
    EXPECT_EQ(maximize.count(), 1);
    // The maximise button follows the same rule.
    bar->maximizeButtonWidget()->click();
    EXPECT_EQ(restore.count(), 2);
}

TEST_F(TitleBarWindow, ButtonsEmitTheirSignals) {
    QSignalSpy minimize(bar, &CustomTitleBar::minimizeClicked);
    QSignalSpy maximize(bar, &CustomTitleBar::maximizeClicked);
    QSignalSpy close(bar, &CustomTitleBar::closeClicked);
    bar->minimizeButtonWidget()->click();
    // The fixture's window is not maximised, so this click counts as maximize, not restore.
    bar->maximizeButtonWidget()->click();
    bar->closeButtonWidget()->click();
    EXPECT_EQ(minimize.count(), 1);
    EXPECT_EQ(maximize.count(), 1);
    EXPECT_EQ(close.count(), 1);
}

TEST_F(TitleBarWindow, NativeControlsShrinkTheBarAndHideTheOwnButtons) {
    bar->setUsesNativeWindowControls(true);
    EXPECT_EQ(bar->height(), 28);
    EXPECT_EQ(bar->titleBarHeight(), 28);
    EXPECT_FALSE(bar->closeButtonWidget()->isVisible());
    EXPECT_FALSE(bar->minimizeButtonWidget()->isVisible());
    // Without own buttons nothing is reserved on the right, and the controls' left edge moves to
    // the bar's full width.
    EXPECT_EQ(bar->windowControlsLeft(), bar->width());
    bar->setUsesNativeWindowControls(false);
    EXPECT_EQ(bar->height(), 32);
    EXPECT_TRUE(bar->closeButtonWidget()->isVisible());
}

TEST_F(TitleBarWindow, MaximisedStateSwapsTheButtonSymbol) {
    // Only the bar's flag is set; the test leaves the window's state alone, so the symbol has to
    // follow the flag.
    bar->setMaximized(true);
    EXPECT_EQ(bar->maximizeButtonWidget()->currentSymbol(), TitleBarButton::Restore);
    bar->setMaximized(false);
    EXPECT_EQ(bar->maximizeButtonWidget()->currentSymbol(), TitleBarButton::Maximize);
}

TEST_F(TitleBarWindow, BarBackgroundFollowsTheAppearance) {
    // Both appearances are set on the same bar, so the second pass also checks that the dark
    // colours are replaced.
    for (bool dark : {true, false}) {
        bar->setDark(dark);
        const QImage image = bar->grab().toImage();
        // Building a QColor from a pixel value drops the alpha, which lets it compare equal to the
        // opaque expected colours.
        const QColor background(image.pixel(bar->width() / 2, 4));
        EXPECT_EQ(background, dark ? QColor(0x25, 0x25, 0x26) : QColor(0xF3, 0xF3, 0xF3))
            << background.name().toStdString();
        const QColor border(image.pixel(bar->width() / 2, image.height() - 1));
        EXPECT_EQ(border, dark ? QColor(0x33, 0x33, 0x33) : QColor(0xE1, 0xE1, 0xE1))
            << border.name().toStdString();
    }
}

TEST(TitleBarButton, ClosePaintsRedWhileHovered) {
    QWidget parent;
    TitleBarButton button(TitleBarButton::Close, &parent);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers synchronously, so the hover state is set before the grab and no real
    // pointer is needed.
    QApplication::sendEvent(&button, &enter);
    const QImage image = button.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(0xC4, 0x2B, 0x1C));
    EXPECT_EQ(button.size(), QSize(46, 32));
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}

}  // namespace
