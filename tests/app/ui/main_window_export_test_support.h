// Access to the export entry points of the main window for its export tests, and a way to hold
// the encoder support probe so that a test decides what this machine's encoders can do.
#pragma once

#include <QComboBox>
#include <QStringList>
#include <QTimer>

#include <mutex>

#include "app/ui/main_window.h"
#include "core/encoder/encoder_support_state.h"
#include "tests/app/ui/main_window_test_support.h"
#include "tests/core/encoder/support_state_scope.h"

namespace quorvex::app::ui {

class MainWindowExportTestAccess {
public:
    static int pendingExportFormatId(MainWindow& window) { return window.pendingExportFormatId; }
    static QTimer* encoderSupportTimer(MainWindow& window) { return window.encoderSupportTimer; }
    static void saveSettings(MainWindow& window) { window.saveSettings(); }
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
