// Computes the display scopes of read-back pictures on a thread of its own. The statistics of a
// large picture take about as long as a frame lasts; the GUI thread only hands the pixels over.
// A picture handed over while another still waits replaces it: the scopes show the latest.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/scope/scope_data.h"

namespace quorvex::app::ui {

class DisplayScopeWorker {
public:
    // deliver runs on the worker's thread with each result.
    explicit DisplayScopeWorker(std::function<void(core::ScopeData)> deliver);
    // Waits for the picture being computed; one still waiting is dropped.
    ~DisplayScopeWorker();
    DisplayScopeWorker(const DisplayScopeWorker&) = delete;
    DisplayScopeWorker& operator=(const DisplayScopeWorker&) = delete;

    // A buffer of floats floats to fill, its contents left over (a recycled one where possible).
    std::vector<float> takeBuffer(size_t floats);
    // width x height RGBA float pixels, rows packed.
    void submit(std::vector<float> pixels, int width, int height);

private:
    void run();

    std::function<void(core::ScopeData)> deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool waiting_ = false;
    std::vector<float> pixels_;
    int width_ = 0;
    int height_ = 0;
    std::vector<float> spare_;
    std::thread thread_;
};

}  // namespace quorvex::app::ui
