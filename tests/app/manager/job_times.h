// The times of an export run's jobs as its worker reports them, for the checks that each
// finished job's time is its own.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "app/manager/export_manager.h"

namespace quorvex::test {

using Clock = std::chrono::steady_clock;

inline double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A run's jobs as its worker reports them, through direct connections: each job's completion and
// the seconds its last file report gives (the manager's, just before the completion). A job's own
// time lies inside the span from the moment before it began (the run's start, or the completion
// of the job before, or a resume after it) to its completion. A job may be held in its first
// report, as a slow disk holds it, and a hook may act on the worker at a job's first report or at
// its completion.
class JobTimes {
public:
    using Hook = std::function<void(int job)>;

    explicit JobTimes(ExportManager& manager) {
        QObject::connect(&manager, &ExportManager::SendExportTarget, &manager,
                         [this](int job, const QString&) {
                             std::lock_guard<std::mutex> lock(mutex_);
                             if (job != current_) firstReportSeen_ = false;
                             current_ = job;
                         },
                         Qt::DirectConnection);
        QObject::connect(&manager, &ExportManager::SendSaveSig, &manager,
                         [this](int, const QString&, int elapsed, int) {
                             int job = 0;
                             bool first = false;
                             {
                                 std::lock_guard<std::mutex> lock(mutex_);
                                 job = current_;
                                 lastSeconds_[job] = elapsed;
                                 first = !firstReportSeen_;
                                 firstReportSeen_ = true;
                             }
                             if (!first) return;
                             const auto hold = holds_.find(job);
                             if (hold != holds_.end()) std::this_thread::sleep_for(hold->second);
                             if (atFirstReport) atFirstReport(job);
                         },
                         Qt::DirectConnection);
        QObject::connect(&manager, &ExportManager::SendFileCompleted, &manager,
                         [this](int job, bool) {
                             {
                                 std::lock_guard<std::mutex> lock(mutex_);
                                 completed_[job] = Clock::now();
                                 ownSeconds_[job] = lastSeconds_[job];
                             }
                             if (atCompletion) atCompletion(job);
                         },
                         Qt::DirectConnection);
    }

    // Before the run starts.
    void hold(int job, std::chrono::milliseconds length) { holds_[job] = length; }
    Hook atFirstReport;  // on the worker, after any hold
    Hook atCompletion;   // on the worker

    // Once the run has ended.
    Clock::time_point completed(int job) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return completed_.at(job);
    }
    int ownSeconds(int job) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return ownSeconds_.at(job);
    }

private:
    std::map<int, std::chrono::milliseconds> holds_;  // set before the run
    mutable std::mutex mutex_;
    int current_ = -1;
    bool firstReportSeen_ = false;
    std::map<int, int> lastSeconds_;
    std::map<int, int> ownSeconds_;
    std::map<int, Clock::time_point> completed_;
};

}  // namespace quorvex::test
