// The clip library's cache of open decoders, and what a first open teaches a library entry.
#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "core/file/file_instance_manager.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

// Learns frame count, range limits and recorded rate from an open decoder. True when the entry
// changed in a way worth saving.
bool HydrateInstanceFromDecoder(FileInstance& fi, const std::shared_ptr<Decoder>& decoder) {
    // Runs on every cache hit as well as after a fresh open, so each step must give the same entry
    // when repeated with the same decoder.
    if (!decoder) return false;
    const long long n = decoder->getFrameCount();
    // Saturates instead of wrapping when the decoder reports more frames than an int32_t can hold.
    fi.frameCount = static_cast<int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
    if (n > 0) {
        // The range is inclusive, so 100 frames give 99 as the last valid frame. A count of zero
        // or less skips this block and leaves range and position untouched.
        const auto last = static_cast<int32_t>(std::min<long long>(n - 1, INT32_MAX));
        if (fi.rangeInitialized) {
            // Start is clamped first because it becomes the lower bound for end, and std::clamp
            // needs its lower bound not to exceed the upper one. With 100 frames, a stored 20..150
            // becomes 20..99 and 120..150 becomes 99..99.
            fi.range.start = std::clamp(fi.range.start, 0, last);
            fi.range.end = std::clamp(fi.range.end, fi.range.start, last);
        } else {
            fi.range = MyPoint{0, last};
        }
        fi.rangeInitialized = true;
        fi.currentFrame = std::clamp(fi.currentFrame, 0, last);
    }

    // Only a new rate or the flag below asks for a save; adjustments to frame count, range or
    // position alone do not.
    bool changed = false;
    const double fps = decoder->getFPS();
    // The stored rate is a float and the decoder's a double. The tolerance keeps rounding, as with
    // 23.976, from looking like a change and causing a save on each call.
    if (std::isfinite(fps) && fps > 0.0 && std::fabs(fps - static_cast<double>(fi.recordedFps)) > 0.001) {
        fi.recordedFps = static_cast<float>(fps);
        changed = true;
    }
    // Happens at most once per entry, since the flag set here is part of the condition. Returning
    // true gets the flag saved.
    if (!fi.wbTintInitializedFromHeader && fi.uiParams.nWB == 6500 && fi.uiParams.fTint == 0.0f) {
        fi.wbTintInitializedFromHeader = true;
        return true;
    }
    return changed;
}

// Only decoders derived from QvxcDecoderBase can be stale; for other kinds, and for null, the cast
// yields null and the entry is kept.
bool isStale(const std::shared_ptr<Decoder>& decoder) {
    const auto* clip = dynamic_cast<const QvxcDecoderBase*>(decoder.get());
    if (clip == nullptr) return false;
    const int reason = clip->getLastDecodeFailureReason();
    if (reason == kDecodeFailureSourceInaccessible || reason == kDecodeFailureError) return true;
    const std::string& path = clip->getFilePath();
    if (path.empty()) return true;
    // The error_code overload reports failure as false instead of raising, so a path that cannot
    // be queried counts as stale too.
    std::error_code ec;
    return !std::filesystem::exists(path, ec);
}

}  // namespace

// A rough figure in MB from the frame size plus a fixed 100: 3840 x 2160 is 8.2944 million pixels,
// giving 82 + 100 = 182. It is stored and logged, but eviction goes by entry count and not by this
// value.
uint64_t FileInstanceManager::estimateDecoderMemory(const std::shared_ptr<Decoder>& decoder) {
    if (!decoder) return 0;
    const double pixelsM =
        static_cast<double>(decoder->getWidth()) * static_cast<double>(decoder->getHeight()) / 1000000.0;
    const double mb = std::floor(pixelsM * 2.0 * 5.0);
    return (mb > 0.0 ? static_cast<uint64_t>(mb) : 0) + 100;
}

// Turns any exception from opening, hydrating or saving into a logged null result, so callers need
// only test the pointer.
std::shared_ptr<Decoder> FileInstanceManager::getDecoder(int32_t index) {
    try {
        return getDecoderUnchecked(index);
    } catch (const std::exception& e) {
        LogBuilder(Logger::Error) << "[FileManager] Exception while getting decoder for index "
                                  << index << ": " << e.what();
    } catch (...) {
        LogBuilder(Logger::Error) << "[FileManager] Unknown exception while getting decoder for index "
                                  << index;
    }
    return nullptr;
}

std::shared_ptr<Decoder> FileInstanceManager::getDecoderUnchecked(int32_t index) {
    if (index < 0 || index >= getFileCount()) {
        LogBuilder(Logger::Warning) << "[FileManager] getDecoder: invalid index " << index;
        return nullptr;
    }

    // A stale hit is erased and control falls through to the miss path, so the same call tries to
    // open a replacement.
    if (auto hit = decoderCache_.find(index); hit != decoderCache_.end()) {
        if (isStale(hit->second.decoder)) {
            LogBuilder(Logger::Warning) << "[FileManager] Dropping stale cached decoder for index "
                                        << index << ": " << instances_[index].fileName;
            decoderCache_.erase(hit);
        } else {
            // Refreshing the time on a hit is what makes eviction least recently used rather than
            // oldest opened.
            hit->second.lastUse = now();
            auto decoder = hit->second.decoder;
            if (HydrateInstanceFromDecoder(instances_[index], decoder)) saveToSettingsChecked();
            LogBuilder(Logger::Info) << "[FileManager] Decoder cache HIT for index " << index << ": "
                                     << instances_[index].fileName;
            return decoder;
        }
    }

    // Copy: a save below must not see a reference into a list that could change under it.
    const std::string filePath = instances_[index].filePath;
    LogBuilder(Logger::Info) << "[FileManager] Decoder cache MISS for index " << index
                             << ", creating new decoder for: " << instances_[index].fileName;
    // An empty creator is treated like an unsupported source; calling an empty std::function would
    // raise.
    std::shared_ptr<Decoder> decoder = decoderCreator_ ? decoderCreator_(filePath) : nullptr;
    if (!decoder) {
        LogBuilder(Logger::Error) << "[FileManager] Unsupported decoder type for: " << filePath;
        return nullptr;
    }
    // A decoder that fails to open is never cached, so the next request tries again from scratch.
    if (!decoder->open(filePath)) {
        LogBuilder(Logger::Error) << "[FileManager] Failed to open decoder for: " << filePath;
        return nullptr;
    }
    if (HydrateInstanceFromDecoder(instances_[index], decoder)) saveToSettingsChecked();

    FileInstance& fi = instances_[index];
    // Header values apply only until uiParamsInitialized is set, here or by
    // updateCurrentFileState, so they cannot overwrite settings the user already has.
    if (const auto* clip = dynamic_cast<const QvxcDecoderBase*>(decoder.get());
        clip != nullptr && !fi.uiParamsInitialized) {
        // Caught here and not left to getDecoder, because a failed header read must not discard a
        // decoder that opened successfully.
        try {
            const CINEMADNG_HEADER header = clip->getHeader();
            bool taken = false;
            if (header.colorTemperature >= 2000 && header.colorTemperature <= 11000) {
                fi.uiParams.nWB = header.colorTemperature;
                taken = true;
                LogBuilder(Logger::Info) << "[FileManager] Initialized WB from header for index "
                                         << index << ": " << fi.uiParams.nWB;
            }
            if (std::fabs(header.tint) <= 16.0f) {  // a NaN is not
                fi.uiParams.fTint = header.tint;
                taken = true;
                LogBuilder(Logger::Info) << "[FileManager] Initialized Tint(CC) from header for index "
                                         << index << ": " << fi.uiParams.fTint;
            }
            // If neither value was in range the flag stays false, and the next cache miss for this
            // entry reads the header again.
            if (taken) fi.uiParamsInitialized = true;
        } catch (const std::exception& e) {
            LogBuilder(Logger::Warning) << "[FileManager] Exception initializing UI params from header: "
                                        << e.what();
        }
    }

    const uint64_t estimate = estimateDecoderMemory(decoder);
    decoderCache_[index] = DecoderCache{decoder, now(), estimate};
    LogBuilder(Logger::Info) << "[FileManager] Cached decoder for index " << index << " (est. "
                             << estimate << " MB)";
    // Runs after the insertion, so the new entry is itself a candidate. Under None, or under
    // CurrentOnly for another clip, it leaves the cache at once, and the returned shared_ptr alone
    // keeps it alive for the caller.
    evictLRUDecoders();
    return decoder;
}

// Drops only the cache's reference; a caller still holding the shared_ptr keeps the decoder alive.
void FileInstanceManager::releaseDecoder(int32_t index) {
    const auto it = decoderCache_.find(index);
    if (it == decoderCache_.end()) return;
    LogBuilder(Logger::Info) << "[FileManager] Releasing decoder for index " << index;
    decoderCache_.erase(it);
}

void FileInstanceManager::releaseDecoderByPath(const std::string& path) {
    if (path.empty()) return;
    int32_t index = -1;
    // When a path was imported more than once, isFileOpen reports the lowest index, so only that
    // entry's decoder is released.
    if (isFileOpen(path, index)) releaseDecoder(index);
}

void FileInstanceManager::evictLRUDecoders() {
    switch (cachePolicy_) {
    case DecoderCachePolicy::None:
        if (!decoderCache_.empty()) {
            LogBuilder(Logger::Info) << "[FileManager] Policy=None, clearing all decoders";
            decoderCache_.clear();
        }
        break;
    case DecoderCachePolicy::CurrentOnly: {
        // With no current clip currentIndex_ is -1, which matches no key, so the cache is emptied.
        const size_t evicted = std::erase_if(
            decoderCache_, [this](const auto& entry) { return entry.first != currentIndex_; });
        if (evicted > 0) {
            LogBuilder(Logger::Info) << "[FileManager] Policy=CurrentOnly, evicted " << evicted
                                     << " decoders";
        }
        break;
    }
    case DecoderCachePolicy::LRU_Limited:
        // The current clip counts towards the limit but is never the victim. With a limit of 3,
        // current index 1 and last uses 0:10, 1:5, 2:7, 3:20, entry 2 goes.
        while (decoderCache_.size() > static_cast<size_t>(maxCachedDecoders_)) {
            auto victim = decoderCache_.end();
            for (auto it = decoderCache_.begin(); it != decoderCache_.end(); ++it) {
                if (it->first == currentIndex_) continue;
                // Ascending keys: a strict comparison keeps the lowest index on ties.
                if (victim == decoderCache_.end() || it->second.lastUse < victim->second.lastUse) {
                    victim = it;
                }
            }
            // Stops when only the current clip is left, since erasing end() is undefined.
            if (victim == decoderCache_.end()) break;
            LogBuilder(Logger::Info) << "[FileManager] LRU eviction: removing decoder for index "
                                     << victim->first;
            decoderCache_.erase(victim);
        }
        break;
    }
}

void FileInstanceManager::setDecoderCachePolicy(DecoderCachePolicy policy) {
    if (policy == cachePolicy_) return;
    LogBuilder(Logger::Info) << "[FileManager] Changing decoder cache policy from "
                             << static_cast<int32_t>(cachePolicy_) << " to "
                             << static_cast<int32_t>(policy);
    cachePolicy_ = policy;
    if (policy == DecoderCachePolicy::None) {
        decoderCache_.clear();
    } else {
        evictLRUDecoders();
    }
}

void FileInstanceManager::setMaxCachedDecoders(int32_t n) {
    // Out-of-range requests are pulled to the nearest bound, so 0 becomes 1 and 50 becomes 10. The
    // limit matters only under LRU_Limited.
    n = std::clamp(n, 1, 10);
    if (n == maxCachedDecoders_) return;
    LogBuilder(Logger::Info) << "[FileManager] Max cached decoders: " << maxCachedDecoders_ << " -> " << n;
    maxCachedDecoders_ = n;
    evictLRUDecoders();
}

}  // namespace quorvex::core
