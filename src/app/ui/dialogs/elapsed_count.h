// The seconds a run has taken, shown between its reports: the last count reported (0 at Start)
// plus the whole seconds since, held while the run is paused.
#pragma once

#include <QElapsedTimer>

namespace quorvex::app::ui {

class ElapsedCount {
public:
    // Counting goes on from `seconds` now, unless the count is held.
    void restartAt(int seconds);
    // Folds the seconds so far in and stops counting; nothing when held already.
    void hold();
    // Counts on from the held value; nothing when not held.
    void resume();
    // The count; 0 before the first restart.
    int seconds() const;
    bool started() const { return started_; }

private:
    int base_ = 0;
    QElapsedTimer since_;
    bool held_ = false;
    bool started_ = false;
};

}  // namespace quorvex::app::ui
