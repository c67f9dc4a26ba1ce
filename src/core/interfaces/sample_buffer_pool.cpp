/*
 * Lends out sample buffers as shared_ptrs whose deleter brings the memory back, so that acquire
 * and release form a loop around one list of idle buffers. acquire takes a fitting buffer out of
 * the list or allocates one; release puts it back unless the idle total would pass the limit. One
 * mutex guards the list and its counters, while allocating, zero-filling and freeing pooled
 * buffers happen outside it.
 */
#include "core/interfaces/sample_buffer_pool.h"

#include <algorithm>

namespace quorvex::core {

SampleBufferPool& SampleBufferPool::shared() {
    static SampleBufferPool* pool = new SampleBufferPool();
    return *pool;
}

std::shared_ptr<SampleBuffer> SampleBufferPool::acquire(size_t samples) {
    const size_t bytes = samples * sizeof(uint16_t);
    // Buffers of 524288 samples (1 MiB) and up are pooled; smaller ones get a plain deleter and
    // are not counted as fresh.
    if (bytes < kMinPooledBytes) return std::make_shared<SampleBuffer>(samples, uint16_t{0});

    std::unique_ptr<SampleBuffer> buffer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A buffer of the same size first, else one at most twice as large (its pages are
        // already the process's); a much larger one stays for frames of its own size.
        auto fits = [samples](const std::unique_ptr<SampleBuffer>& b) {
            // For 1,000,000 samples, capacities from 1,000,000 to 2,000,000 fit.
            return b->capacity() >= samples && b->capacity() <= 2 * samples;
        };
        auto it = std::find_if(idle_.begin(), idle_.end(),
                               [samples](const auto& b) { return b->size() == samples; });
        if (it == idle_.end()) it = std::find_if(idle_.begin(), idle_.end(), fits);
        if (it != idle_.end()) {
            buffer = std::move(*it);
            idle_.erase(it);
            // Capacity is also what release adds, so the total stays balanced whatever size the
            // buffer is given next.
            idleBytes_ -= buffer->capacity() * sizeof(uint16_t);
        } else {
            ++freshBuffers_;
        }
    }
    if (buffer) {
        // The capacity already suffices, so this does not reallocate.
        buffer->resize(samples);
    } else {
        buffer = std::make_unique<SampleBuffer>(samples, uint16_t{0});
    }
    // Should allocating the control block throw, shared_ptr runs the deleter, and the buffer still
    // returns to the pool.
    return std::shared_ptr<SampleBuffer>(buffer.release(), [this](SampleBuffer* b) { release(b); });
}

void SampleBufferPool::release(SampleBuffer* buffer) noexcept {
    // Declared before the lock and so destroyed after it: a large block is freed without holding
    // up other threads.
    std::unique_ptr<SampleBuffer> owned(buffer);
    const size_t bytes = owned->capacity() * sizeof(uint16_t);
    std::lock_guard<std::mutex> lock(mutex_);
    if (idleBytes_ + bytes > maxIdleBytes_) return;  // freed as owned goes out of scope
    try {
        // Growing the list can throw. The buffer is then freed, and idleBytes_ has not yet counted
        // it.
        idle_.push_back(std::move(owned));
    } catch (...) {
        return;
    }
    idleBytes_ += bytes;
}

size_t SampleBufferPool::idleBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return idleBytes_;
}

size_t SampleBufferPool::idleBuffers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_.size();
}

uint64_t SampleBufferPool::freshBuffers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return freshBuffers_;
}

}  // namespace quorvex::core
