/*
 * Times a scope: the constructor reads the switch and starts the clock, and the destructor logs
 * the elapsed time with the rows counted between.
 */
#include "app/ui/tab_switch_trace.h"

#include <QtGlobal>

#include "core/utils/logger.h"

namespace quorvex::app::ui {

// Only the pointer to stage is kept, so its text must outlive the object, as a string literal
// does.
TabSwitchTrace::TabSwitchTrace(const char* stage, bool activeOnly)
    : stage_(stage),
      activeOnly_(activeOnly),
      enabled_(qEnvironmentVariableIntValue("QUORVEX_TRACE_TAB_SWITCH") != 0) {
    if (enabled_) timer_.start();
}

TabSwitchTrace::~TabSwitchTrace() {
    if (!enabled_) return;
    // Dividing as a double keeps fractions: 1,500,000 ns logs as 1.5.
    LogBuilder(Logger::Info) << "[TabSwitch] stage=" << stage_
                             << " mode=" << (activeOnly_ ? "active-only" : "full")
                             << " scanned_rows=" << scannedRows_ << " elapsed_ms="
                             << static_cast<double>(timer_.nsecsElapsed()) / 1.0e6;
}

}  // namespace quorvex::app::ui
