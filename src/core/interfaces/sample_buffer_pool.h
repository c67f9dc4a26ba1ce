// Frame-sized sample buffers recycled among the decoders and exporters of the process.
//
// A buffer whose last holder lets go comes back here and is handed out again, so that frames
// reuse memory the process has touched before instead of faulting in fresh pages (on virtual
// machines with shadow page tables a fresh 4 KiB page can cost tens of microseconds: a 4.6K
// frame's 28 MB then takes longer to obtain than to decode). Small buffers are not pooled.
//
// Thread-safe: buffers may be taken on one thread and let go on another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/interfaces/raw_frame.h"

namespace quorvex::core {

class SampleBufferPool {
public:
    // Buffers below this many bytes are allocated and freed as usual.
    static constexpr size_t kMinPooledBytes = size_t{1} << 20;
    // The most that the process's idle buffers may hold; a buffer let go beyond it is freed.
    static constexpr size_t kMaxIdleBytes = size_t{256} << 20;

    // The process's pool. Never destroyed, so buffers may outlive every other static object.
    static SampleBufferPool& shared();

    // A pool of its own (tests); it must outlive the buffers it hands out.
    explicit SampleBufferPool(size_t maxIdleBytes = kMaxIdleBytes) : maxIdleBytes_(maxIdleBytes) {}
    SampleBufferPool(const SampleBufferPool&) = delete;
    SampleBufferPool& operator=(const SampleBufferPool&) = delete;

    // A buffer of exactly `samples` samples. A recycled buffer keeps what it held; a new one is
    // zero-filled. Throws std::bad_alloc.
    std::shared_ptr<SampleBuffer> acquire(size_t samples);

    size_t idleBytes() const;
    size_t idleBuffers() const;
    // How many pooled-size buffers were made new (zero-filled) rather than recycled, ever.
    uint64_t freshBuffers() const;

private:
    void release(SampleBuffer* buffer) noexcept;

    const size_t maxIdleBytes_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<SampleBuffer>> idle_;  // under mutex_
    size_t idleBytes_ = 0;                             // under mutex_
    uint64_t freshBuffers_ = 0;                        // under mutex_
};

}  // namespace quorvex::core
