// The speed option, and the two notices around the playback options: the floating
// speed-sampling notice shown for a moment after the speed changes, and the low-speed warning icon
// beside the FPS choice with its once-per-run "Performance Warning" dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/preview_rate_choice.h"
#include "app/ui/speed_notice_placement.h"
#include "app/ui/speed_sampling_text.h"
#include "app/ui/widgets/speed_sampling_notice.h"
#include "core/player/player_engine.h"

namespace quorvex::app::ui {
namespace {

// Turns the speed switch and field into a factor for the player engine and drives the two notices.
// A change of either control shows the sampling notice if the speed calls for it, then updates the
// timeline rate, the engine and the active item. That notice is either docked and hidden in the
// time-range header or floating as a window of its own; speedNoticeFloating records which, and
// positionSpeedSamplingNotice makes the switch. Separately, checkPlaybackSpeed counts slow
// readings in a row and brings up the warning once there are enough.
constexpr int kNoticeShowMs = 2200;
constexpr int kSlowTicksBeforeWarning = 90;

// A widget's rectangle in the main window's coordinates, grown by margin; empty when the widget is
// missing or not visible.
QRect areaIn(QWidget* window, QWidget* widget, int margin) {
    // The empty rectangle adds nothing when joined with another, so a missing control drops out of
    // the union below. With margin 8, a 100x20 widget at (50, 10) gives (42, 2) with size 116x36.
    if (widget == nullptr || !widget->isVisible()) return {};
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(-margin, -margin, margin, margin);
}

}  // namespace

// ------------------------------------------------------------------------------ speed option

double MainWindow::currentPlaybackSpeedFactor() const {
    // The factor is 1.0 while the switch is off or a control is missing, so switching off returns
    // the engine to normal speed whatever the field holds.
    if (speedToggle == nullptr || speedSpinBox == nullptr || !speedToggle->isChecked()) return 1.0;
    return std::clamp(speedSpinBox->value(), 1.0, 16.0);
}

void MainWindow::applyPlaybackRateToEngine() {
    if (playerEngine) playerEngine->setPlaybackSpeed(currentPlaybackSpeedFactor());
}

void MainWindow::onSpeedToggleToggled(bool on) {
    if (isQueueTabCurrent()) return;
    if (speedSpinBox != nullptr) speedSpinBox->setEnabled(on);
    if (on) showSpeedSamplingNotice();
    updatePlaybackTimelineFps();
    applyPlaybackRateToEngine();
    syncPlaybackOptionsToActiveItem();
}

void MainWindow::onSpeedValueChanged(double /*value*/) {
    if (isQueueTabCurrent()) return;
    if (speedToggle != nullptr && speedToggle->isChecked()) showSpeedSamplingNotice();
    updatePlaybackTimelineFps();
    applyPlaybackRateToEngine();
    syncPlaybackOptionsToActiveItem();
}

// ----------------------------------------------------------------------- speed-sampling notice

void MainWindow::showSpeedSamplingNotice() {
    if (speedSamplingNotice == nullptr || speedSamplingDetailLabel == nullptr) return;
    if (isFullscreen) {
        if (speedNoticeHideTimer != nullptr) speedNoticeHideTimer->stop();
        speedSamplingNotice->hide();
        return;
    }
    if (speedToggle == nullptr || !speedToggle->isChecked() || speedSpinBox == nullptr) return;
    const double speed = speedSpinBox->value();
    // Normal speed needs no notice; the small tolerance treats a value a hair above 1.0 as 1.0.
    if (speed < 1.0 || std::min(speed, 16.0) <= 1.0001) return;
    speedSamplingDetailLabel->setText(
        SpeedSamplingNoticeText(std::min(speed, 16.0), rangeStart, rangeEnd, PreviewRateOfChoice(ui.comboBox_FPS)));
    speedSamplingNotice->show();
    // Comes after show() because the positioning reads isVisible() to decide between floating and
    // docked. Starting the timer again below gives a repeated change the full 2200 ms.
    positionSpeedSamplingNotice();
    if (speedNoticeHideTimer != nullptr) speedNoticeHideTimer->start(kNoticeShowMs);
}

void MainWindow::positionSpeedSamplingNotice() {
    SpeedSamplingNotice* notice = speedSamplingNotice;
    if (notice == nullptr || playbackOptionsPanel == nullptr || timeRangeHeaderLayout == nullptr ||
        timeRangeHeader == nullptr)
        return;
    const bool visible = notice->isVisible();
    bool floatingChanged = false;
    // Acts only when visibility and the recorded place disagree, so repeated calls while the
    // notice floats only resize and move it.
    if (visible != speedNoticeFloating) {
        speedNoticeFloating = visible;
        timeRangeHeaderLayout->removeWidget(notice);
        if (!visible) {
            dockSpeedSamplingNotice();
            return;
        }
        // setParent and setWindowFlags hide the widget, hence the show() further down. The flags
        // and the attribute keep the keyboard focus in the field being edited.
        notice->setParent(nullptr);
        notice->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus);
        notice->setAttribute(Qt::WA_ShowWithoutActivating);
        notice->winId();
        floatingChanged = true;
    } else if (!visible) {
        notice->adjustSize();
        return;
    }

    // Size: the widest line of the text plus the margins, within the window.
    const int availW = width() < 26 ? 25 : width();
    const int winH = std::max(height(), 1);
    QMargins margins(12, 6, 12, 6);
    int chrome = 48;
    if (QLayout* layout = notice->layout()) {
        margins = layout->contentsMargins();
        chrome = margins.left() + margins.right() + 24;
    }
    QLabel* detail = speedSamplingDetailLabel;
    const QFontMetrics metrics(detail != nullptr ? detail->font() : notice->font());
    int maxLine = 0;
    if (detail != nullptr)
        for (const QString& line : detail->text().split(QLatin1Char('\n')))
            maxLine = std::max(maxLine, metrics.horizontalAdvance(line));
    // A widest line of 300 with chrome 48 gives 348 in a window 1280 wide. With side margins of 12
    // the label below then gets 348 - 24 - 24 = 300, exactly the text. In a tiny window the width
    // bottoms out at 1, never 0.
    int noticeW = std::min({maxLine + chrome, availW - 24, 720});
    if (noticeW < 2) noticeW = 1;
    notice->setFixedWidth(noticeW);
    if (detail != nullptr) {
        detail->setWordWrap(false);
        detail->setFixedWidth(std::max(noticeW - margins.left() - margins.right(), 25) - 24);
        detail->setFixedHeight(2 * metrics.lineSpacing());
    }
    notice->setFixedHeight(std::max(margins.top() + margins.bottom() + 2 * metrics.lineSpacing(), 1));
    const int noticeH = notice->height();

    SpeedNoticeLayoutInput input;
    input.size = QSize(noticeW, noticeH);
    input.availableWidth = availW;
    input.windowHeight = winH;
    input.homeY = timeRangeHeader->mapTo(this, QPoint(0, 0)).y();
    input.perfArea = areaIn(this, perfWarningContainer, 8);
    const QRect speedBox = areaIn(this, speedSpinBox, 0);
    const QRect speedSwitch = areaIn(this, speedToggle, 0);
    input.speedControls = speedBox.united(speedSwitch);
    input.frameLabel = areaIn(this, ui.label_frame, 0);
    const QPoint place = ChooseSpeedNoticePosition(input);

    // The place is in the main window's coordinates, but the notice is a top-level window by now.
    notice->move(mapToGlobal(place));
    notice->show();
    notice->raise();
    if (floatingChanged) {
        const QPointer<SpeedSamplingNotice> guard(notice);
        // One more pass once the event loop has run after the change to a window. In it the
        // recorded place already matches, so no further pass is queued; the notice may be gone or
        // docked by then, hence the tests.
        QTimer::singleShot(0, this, [this, guard] {
            if (guard && guard->isVisible() && speedNoticeFloating) positionSpeedSamplingNotice();
        });
    }
}

// Undoes the floating set-up. The caller has already taken the notice out of the layout and
// checked that it and the header exist. Freeing the width matters because setFixedWidth pinned
// both limits to the last text's width.
void MainWindow::dockSpeedSamplingNotice() {
    SpeedSamplingNotice* notice = speedSamplingNotice;
    notice->hide();
    notice->setWindowFlags(Qt::Widget);
    notice->setParent(timeRangeHeader);
    notice->setMinimumWidth(0);
    notice->setMaximumWidth(QWIDGETSIZE_MAX);
    notice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (speedSamplingDetailLabel != nullptr) speedSamplingDetailLabel->setWordWrap(false);
    timeRangeHeaderLayout->insertWidget(1, notice, 0, Qt::AlignLeft | Qt::AlignTop);
    timeRangeHeaderLayout->invalidate();
    notice->adjustSize();
}

// ------------------------------------------------------------------------ low-speed warning

// The FPS choice narrows while the warning shows beside it.
void MainWindow::positionPerfWarningLabel() {
    if (perfWarningLabel == nullptr || perfWarningContainer == nullptr || ui.comboBox_FPS == nullptr) return;
    updateFpsComboWidth();
}

void MainWindow::checkPlaybackSpeed(bool playing) {
    if (!playerEngine) return;
    if (!playing) {
        lowSpeedTickCount = 0;
        return;
    }
    double actual = actualFps;
    if (actual <= 0.0) actual = playerEngine->actualRenderFps.load();
    const double target = LowSpeedTargetRate(ui.comboBox_FPS != nullptr ? ui.comboBox_FPS->currentIndex() : 0);
    // A target of 25 gives a threshold of 20: 19.9 counts as slow, 20.0 does not.
    const double threshold = 0.8 * target;
    if (actual > 0.0 && actual < threshold) {
        // Tested before counting up, so the 90th slow reading in a row is the first to pass.
        const bool sustained = lowSpeedTickCount >= kSlowTicksBeforeWarning - 1;
        ++lowSpeedTickCount;
        if (!sustained) return;
        // Entered when the icon first appears and again after a recovery, while the dialog flag
        // keeps later rounds from opening the dialog. The tooltip below is refreshed with the
        // current numbers at each further slow reading.
        if (perfWarningLabel->isHidden()) {
            perfWarningLabel->show();
            positionPerfWarningLabel();
            if (!perfWarningDialogShown) showPerformanceWarningDialog(actual, target);
        }
        perfWarningLabel->setToolTip(
            tr("<html><head/><body><p><b>Low Speed Warning: %1 FPS</b> (Target: %2 FPS)</p><p>Possible causes:<ul>"
               "<li>Slow disk or USB transfer speed</li><li>High system CPU / memory load</li><li>Heavy decoding "
               "workload for this format</li></ul><p><b>Suggestion:</b> Try lowering the Preview FPS, or upgrading "
               "your hardware.</p></body></html>")
                .arg(actual, 0, 'f', 1)
                .arg(target, 0, 'f', 0));
        return;
    }
    // One reading that is not slow restarts the count. A rate of 0 does so too but leaves the icon
    // up, since only a rate at or above the threshold hides it.
    lowSpeedTickCount = 0;
    if (actual >= threshold && perfWarningLabel->isVisible()) {
        perfWarningLabel->hide();
        positionPerfWarningLabel();
    }
}

void MainWindow::showPerformanceWarningDialog(double actual, double target) {
    perfWarningDialogShown = true;
    // Created on first use and then kept, with the window as its parent.
    if (perfWarningDialog == nullptr) {
        perfWarningDialog = new ConfirmDialog(this, isDarkTheme);
        // A notice, not a question: playback and the window stay usable behind it.
        perfWarningDialog->setModal(false);
    }
    perfWarningDialog->setTitle(tr("Performance Warning"));
    perfWarningDialog->setMessage(
        tr("<p>The actual playback speed (<b>%1 fps</b>) is significantly below the target (<b>%2 fps</b>).</p>"
           "<p>Possible causes:</p><ul><li>Slow disk or USB transfer speed</li><li>High system CPU / memory "
           "load</li><li>Heavy decoding workload for this format</li></ul><p><b>Suggestion:</b> Try lowering the "
           "Preview FPS, or upgrading your storage device / hardware.</p>")
            .arg(actual, 0, 'f', 1)
            .arg(target, 0, 'f', 0),
        false);
    perfWarningDialog->setCancelVisible(false);
    perfWarningDialog->setConfirmText(tr("OK"));
    perfWarningDialog->show();
    perfWarningDialog->raise();
    perfWarningDialog->activateWindow();
}

}  // namespace quorvex::app::ui
