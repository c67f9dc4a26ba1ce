// The last progress the export dialog knows of one task of its run.
#pragma once

namespace quorvex::app {

struct TaskProgressSnapshot {
    int percent = 0;  // 0..100
    int elapsedSec = 0;
    int remainingSec = -1;  // negative: no estimate
    bool finalizing = false;
    bool valid = false;  // a report or a target has been seen for the task
};

}  // namespace quorvex::app
