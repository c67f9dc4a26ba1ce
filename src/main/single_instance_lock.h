// The running window's claim on its user's single-instance name: a lock on a file beside the
// socket, taken before the window listens and held until the process ends (the system lets it go
// however the process ends). A launch that finds no window listening while the lock is held knows
// one still runs, starting or closing, and waits for it instead of opening a second window beside
// it.
#pragma once

#include <QString>

namespace quorvex::app {

class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const QString& path);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process holds the lock now. A lock file that cannot be opened or locked
    // (no room, a file system without locks) counts as free: the launch then goes on as if no
    // window ran, as it did before there was a lock.
    bool tryTake();
    // Lets the lock go: a window that cannot listen takes no hand-overs, so a later launch must not
    // wait for it.
    void release();

private:
    QString path_;
    int fd_ = -1;
};

}  // namespace quorvex::app
