// Computes the display scopes of read-back pictures on a thread of its own. The statistics of a
// large picture take about as long as a frame lasts; the GUI thread only hands the pixels over,
// as the half floats the preview's pictures hold (a read-back in the picture's own format is a
// plain copy, where any other costs a conversion of every pixel on the thread that reads).
// A picture handed over while another still waits replaces it: the scopes show the latest.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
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

    // Storage of half floats, not initialised: a new buffer of a few megabytes would otherwise be
    // cleared (and its pages touched) on the thread that asks for it.
    struct Buffer {
        std::unique_ptr<uint16_t[]> halves;
        size_t capacity = 0;
    };
    // A buffer for count half floats, its contents left over (a recycled one where possible).
    Buffer takeBuffer(size_t count);
    // width x height RGBA half-float pixels, rows packed.
    void submit(Buffer pixels, int width, int height);

private:
    void run();
    void keepSpareLocked(Buffer buffer);

    std::function<void(core::ScopeData)> deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool waiting_ = false;
    Buffer pixels_;
    int width_ = 0;
    int height_ = 0;
    // Enough for the one waiting, the one computed and the one being filled.
    static constexpr size_t kSpareBuffers = 2;
    std::vector<Buffer> spare_;
    std::vector<float> floats_;  // the worker's own: the picture as the statistics read it
    std::thread thread_;
};

}  // namespace quorvex::app::ui
