// Opt-in timing of clip activations, tab switches and control refreshes: with
// QUORVEX_TRACE_TAB_SWITCH set to a non-zero integer, each traced stage logs one line with its
// duration when it ends. Costs nothing otherwise. GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QString>

namespace quorvex::app::ui {

class TabSwitchTrace {
public:
    TabSwitchTrace(const char* stage, bool activeOnly);
    ~TabSwitchTrace();
    TabSwitchTrace(const TabSwitchTrace&) = delete;
    TabSwitchTrace& operator=(const TabSwitchTrace&) = delete;

    void addScannedRow() { ++scannedRows_; }

private:
    const char* stage_;
    bool activeOnly_;
    bool enabled_;
    int scannedRows_ = 0;
    QElapsedTimer timer_;
};

}  // namespace quorvex::app::ui
