// The speed option's notice and the low-speed warning in the real main window: the floating
// speed-sampling notice with the sampled counts (light and dark screenshots land in the build
// folder), the warning icon and its once-per-run dialog, and the engine's frame-ready calls after
// the window is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/ui/dialogs/confirm_dialog.h"
#include "tests/app/ui/main_window_playback_probe.h"
#include "tests/app/ui/main_window_test_support.h"

namespace quorvex::app::ui {
namespace {

using Probe = MainWindowPlaybackProbe;
using test_support::MainWindowTest;

QString artifact(const QString& name) {
    QDir().mkpath(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR));
    return QDir(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR)).filePath(name);
}

class SpeedNoticeLook : public MainWindowTest, public ::testing::WithParamInterface<bool> {};

// Speed 2.5 at "24 FPS" over frames 10 to 109: the notice floats as a frameless tool window with
// the sampled counts, within the window, and goes after 2200 ms; in full screen it does not show.
TEST_P(SpeedNoticeLook, SpeedChangeShowsTheSamplingNoticeForAMoment) {
    const bool dark = GetParam();
    std::unique_ptr<MainWindow> window = makeWindow(dark);
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(40, 40, 1440, 860);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    SpeedSamplingNotice* notice = Probe::notice(*window);
    ASSERT_NE(notice, nullptr);
    Probe::setRange(*window, 10, 109);

    Probe::speedToggle(*window)->setChecked(true);
    EXPECT_FALSE(notice->isVisible());  // speed 1.0: nothing to say
    Probe::speedBox(*window)->setValue(2.5);
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(Probe::noticeDetail(*window)->text(),
              QString::fromUtf8("2.50x uses frame sampling in preview and export\nSource [10-109] · 100 frames → "
                                "Output 40 frames · 00:01.67"));
    EXPECT_TRUE(notice->isWindow());
    const Qt::WindowFlags flags = notice->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags.testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(notice->testAttribute(Qt::WA_ShowWithoutActivating));
    QTest::qWait(50);  // the deferred second placement
    const QRect frame = window->geometry();
    const QRect placed = notice->geometry();
    EXPECT_LE(placed.width(), frame.width() - 24);
    EXPECT_GE(placed.left(), frame.left() + 12);
    EXPECT_LE(placed.right(), frame.right() - 12);
    EXPECT_TRUE(frame.contains(placed));
    EXPECT_FALSE(placed.intersects(QRect(Probe::speedBox(*window)->mapToGlobal(QPoint(0, 0)),
                                         Probe::speedBox(*window)->size())));
    const QImage noticeImage = notice->grab().toImage();
    EXPECT_FALSE(noticeImage.isNull());

    QImage shot = window->grab().toImage();
    {
        QPainter painter(&shot);
        painter.drawImage(placed.topLeft() - frame.topLeft(), noticeImage);
    }
    EXPECT_TRUE(shot.save(artifact(dark ? QStringLiteral("playback_speed_notice_dark.png")
                                        : QStringLiteral("playback_speed_notice_light.png"))));

    QTimer* hide = Probe::noticeHideTimer(*window);
    EXPECT_TRUE(hide->isSingleShot());
    EXPECT_EQ(hide->interval(), 2200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice->isVisible(); }, 5000));

    Probe::setFullscreen(*window, true);
    ASSERT_TRUE(Probe::isFullscreen(*window));
    Probe::speedBox(*window)->setValue(3.0);
    EXPECT_FALSE(notice->isVisible());

    // The notice is a window of its own while it floats; it goes with the main window.
    const QPointer<SpeedSamplingNotice> floating(notice);
    window.reset();
    EXPECT_TRUE(floating.isNull());
}

INSTANTIATE_TEST_SUITE_P(Appearances, SpeedNoticeLook, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("dark") : std::string("light"); });

// At "30 FPS" a preview that keeps drawing 20 frames a second shows the warning icon on the 90th
// slow tick and the dialog the first time only; 24 frames a second hides the icon again; paused
// ticks do not count.
TEST_F(MainWindowTest, SlowPlaybackShowsTheLowSpeedWarning) {
    std::unique_ptr<MainWindow> window = makeWindow(false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Ui_MainWindowUI& form = Probe::form(*window);
    form.comboBox_FPS->setCurrentIndex(form.comboBox_FPS->findText(QStringLiteral("30 FPS")));
    QLabel* warning = Probe::perfWarning(*window);

    Probe::setActualFps(*window, 20.0);
    for (int tick = 1; tick < 90; ++tick) Probe::speedCheck(*window, true);
    Probe::speedCheck(*window, false);  // a pause starts the count again
    for (int tick = 1; tick < 90; ++tick) Probe::speedCheck(*window, true);
    EXPECT_TRUE(warning->isHidden());
    Probe::speedCheck(*window, true);
    EXPECT_FALSE(warning->isHidden());
    EXPECT_EQ(form.comboBox_FPS->width(), 98);
    EXPECT_TRUE(warning->toolTip().contains(QStringLiteral("Low Speed Warning: 20.0 FPS</b> (Target: 30 FPS)")));
    ConfirmDialog* dialog = Probe::perfDialog(*window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Performance Warning"));
    dialog->close();

    Probe::setActualFps(*window, 24.0);
    Probe::speedCheck(*window, true);
    EXPECT_TRUE(warning->isHidden());
    EXPECT_EQ(form.comboBox_FPS->width(), 118);

    Probe::setActualFps(*window, 20.0);
    for (int tick = 0; tick < 90; ++tick) Probe::speedCheck(*window, true);
    EXPECT_FALSE(warning->isHidden());
    EXPECT_FALSE(dialog->isVisible());

    // At "24 FPS" the threshold is 19.2: 19.3 never warns.
    form.comboBox_FPS->setCurrentIndex(0);
    Probe::setActualFps(*window, 19.3);
    for (int tick = 0; tick < 100; ++tick) Probe::speedCheck(*window, true);
    EXPECT_TRUE(warning->isHidden());
}

// A frame-ready call the engine had already started when the window went reaches nothing of it.
TEST_F(MainWindowTest, AFrameReadyCallAfterTheWindowIsGoneDoesNothing) {
    std::unique_ptr<MainWindow> window = makeWindow(false);
    std::function<void()> frameReady = Probe::frameReadyCallback(*window);
    frameReady();  // posted while the window lives, delivered after it is gone
    window.reset();
    frameReady();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    SUCCEED();
}

}  // namespace
}  // namespace quorvex::app::ui
