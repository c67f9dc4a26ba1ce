// Escape in the main window with ticked clips: the first press unticks them, the next one leaves
// video full screen. It needs the keyboard focus, so it runs alone.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "tests/app/ui/main_window_sources_test_support.h"

namespace quorvex::app::ui {
namespace {

using namespace sources_test;

TEST_F(SourcesWindowTest, EscapeUnticksBeforeItLeavesFullScreen) {
    std::unique_ptr<MainWindow> window = openWindow();
    importAndWait(*window, {qpath(writeClip("A.qvxc")), qpath(writeClip("B.qvxc"))});
    ASSERT_TRUE(waitLoaded(*window, 1));
    QListWidget* list = Access::form(*window).listWidget_import;
    Probe::clipSelectButton(*window)->click();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->setFullscreen(true);
    list->item(0)->setCheckState(Qt::Checked);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(Access::isFullscreen(*window));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(Access::isFullscreen(*window));
}

}  // namespace
}  // namespace quorvex::app::ui
