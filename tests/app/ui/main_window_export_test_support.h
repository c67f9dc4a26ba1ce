// Access to the export entry points of the main window for its export tests, and a way to hold
// the encoder support probe so that a test decides what this machine's encoders can do.
#pragma once

#include <QComboBox>
#include <QStringList>
#include <QTimer>

#include <mutex>

#include "app/ui/main_window.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/widgets/time_range_bar.h"
#include "core/encoder/encoder_support_state.h"
#include "tests/app/ui/main_window_test_support.h"
#include "tests/core/encoder/support_state_scope.h"

namespace quorvex::app::ui {

// The export tests reach the shared accessors through this class too.
class MainWindowExportTestAccess : public MainWindowTestAccess {
public:
    static int pendingExportFormatId(MainWindow& window) { return window.pendingExportFormatId; }
    static QTimer* encoderSupportTimer(MainWindow& window) { return window.encoderSupportTimer; }
    static void saveSettings(MainWindow& window) { window.saveSettings(); }
    static int currentQueueRow(MainWindow& window) { return window.currentQueueRow; }
    static int rangeStart(MainWindow& window) { return window.rangeStart; }
    static int rangeEnd(MainWindow& window) { return window.rangeEnd; }
    static int currentFrame(MainWindow& window) { return window.currentFrame; }
    static std::uint64_t activationGeneration(MainWindow& window) { return window.activationGeneration; }
    static TimeRangeBar* timeBar(MainWindow& window) { return window.timeRangeBar; }
    static void rowActivated(MainWindow& window, int row) { window.onQueueRowActivated(row); }
    static void removeRequested(MainWindow& window, QList<int> rows) { window.onQueueRemoveRequested(rows); }
    static void editRequested(MainWindow& window, int row, const ExportItem& job) {
        window.onQueueEditRequested(row, job);
    }
    static void removeExported(MainWindow& window, const QList<QString>& ids) {
        window.onExportDialogRemoveQueueItemsRequested(ids, {});
    }
    static void exportOne(MainWindow& window) { window.on_pushButton_exportone_clicked(); }
    static void exportAll(MainWindow& window) { window.on_pushButton_exportall_clicked(); }
    static void addToQueue(MainWindow& window) { window.on_pushButton_addtoqueue_clicked(); }
    static bool listNeighbour(MainWindow& window, int step) { return window.activatePlaybackListNeighbor(step); }
};

namespace test_support {

// The texts of a combo's rows, in order.
inline QStringList comboTexts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

// Keeps the window's own probe from running: the support cache is what the test pins, and the
// probe counts as finished or running as the test says.
class HeldEncoderProbe {
public:
    explicit HeldEncoderProbe(bool finished) { setFinished(finished); }
    void setFinished(bool finished) {
        auto& state = core::GetEncoderSupportState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.asyncStarted = true;
        state.asyncFinished = finished;
    }
    quorvex::test::SupportStateScope& cache() { return cache_; }

private:
    quorvex::test::SupportStateScope cache_;
};

}  // namespace test_support
}  // namespace quorvex::app::ui
