/*
 * Adds a running timer's whole seconds to a stored base.
 */
#include "app/ui/dialogs/elapsed_count.h"

#include <algorithm>

namespace quorvex::app::ui {

void ElapsedCount::restartAt(int seconds) {
    base_ = std::max(seconds, 0);
    since_.restart();
    started_ = true;
}

void ElapsedCount::hold() {
    if (held_ || !started_) return;
    // Must come before held_ is set, since seconds() would then return the old base_ without the
    // running time.
    base_ = seconds();
    held_ = true;
}

void ElapsedCount::resume() {
    if (!held_) return;
    held_ = false;
    since_.restart();
}

int ElapsedCount::seconds() const {
    if (!started_) return 0;
    if (held_) return base_;
    return base_ + static_cast<int>(since_.elapsed() / 1000);
}

}  // namespace quorvex::app::ui
