// A recorder of the export manager's signals and small helpers shared by the manager tests.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/manager/export_manager.h"

namespace quorvex::test {

struct ManagerSignal {
    std::string kind;  // "save", "all", "done", "target", "error", "finished"
    int index = 0;     // file index (or percent for "save")
    int value = 0;     // percent / success / elapsed
    std::string text;  // label, path or message
    int elapsed = 0;
    int remaining = 0;
};

// Records every signal, on the thread that emits it (direct connections).
class SignalRecorder {
public:
    explicit SignalRecorder(ExportManager& manager) {
        QObject::connect(&manager, &ExportManager::SendSaveSig, &manager,
                         [this](int v, QString label, int e, int r) { add({"save", 0, v, label.toStdString(), e, r}); },
                         Qt::DirectConnection);
        QObject::connect(&manager, &ExportManager::SendSaveAllSig, &manager,
                         [this](int v, int i, int e, int r) { add({"all", i, v, {}, e, r}); }, Qt::DirectConnection);
        QObject::connect(&manager, &ExportManager::SendFileCompleted, &manager,
                         [this](int i, bool ok) { add({"done", i, ok ? 1 : 0, {}, 0, 0}); }, Qt::DirectConnection);
        QObject::connect(&manager, &ExportManager::SendExportTarget, &manager,
                         [this](int i, QString path) { add({"target", i, 0, path.toStdString(), 0, 0}); },
                         Qt::DirectConnection);
        QObject::connect(&manager, &ExportManager::SendExportError, &manager,
                         [this](int i, QString text) { add({"error", i, 0, text.toStdString(), 0, 0}); },
                         Qt::DirectConnection);
        QObject::connect(&manager, &ExportManager::SendExportFinished, &manager,
                         [this] { add({"finished", 0, 0, {}, 0, 0}); }, Qt::DirectConnection);
    }

    bool waitFinished(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return waitFinishedRuns(1, timeout);
    }
    // Waits until `runs` runs have sent their finished signal.
    bool waitFinishedRuns(int runs, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [this, runs] { return finishedRuns_ >= runs; });
    }

    std::vector<ManagerSignal> all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return signals_;
    }
    // The signals without the exporters' own progress reports.
    std::vector<ManagerSignal> ofKinds(std::initializer_list<const char*> kinds) const {
        std::vector<ManagerSignal> out;
        for (const auto& s : all()) {
            for (const char* k : kinds) {
                if (s.kind == k) out.push_back(s);
            }
        }
        return out;
    }
    // "kind:index" words of every signal, for order checks.
    std::vector<std::string> sequence() const {
        std::vector<std::string> out;
        for (const auto& s : all()) {
            out.push_back(s.kind == "save" || s.kind == "finished" ? s.kind : s.kind + ":" + std::to_string(s.index));
        }
        return out;
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        signals_.clear();
        finishedRuns_ = 0;
    }

private:
    void add(ManagerSignal s) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (s.kind == "finished") ++finishedRuns_;
        signals_.push_back(std::move(s));
        cv_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<ManagerSignal> signals_;
    int finishedRuns_ = 0;
};

}  // namespace quorvex::test
