/*
 * Reads a clip from disk and turns its frames into samples, one at a time or as a range of DNG
 * files. The constructor checks the header and fixes the geometry that later calls rely on.
 * decompress reads the next frame from the shared stream and splits its band pairs over the pool,
 * whereas decodeRange hands whole frames to tasks with their own streams and buffers. In both,
 * tasks claim work from an atomic counter and the caller waits for them before returning.
 */
#include "video_codec/qvxc/src/decoder/qvxc_decoder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "video_codec/qvx_dng_writer/source/Lib/qvx_dng_writer.h"
#include "video_codec/qvxc/src/decoder/qvxc_band_decode.h"
#include "video_codec/qvxc/src/decoder/qvxc_decoder_implement.h"
#include "video_codec/qvxc/src/decoder/qvxc_library_header.h"

using QVX::FrameGeometry;
using QVX::kHeaderAreaBytes;

namespace {

// The widest frame the decoder handles (its row step must fit 16 signed bits).
constexpr uint32_t kMaxWidth = 16383;

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The hardware thread count may be reported as 0, so the pool gets at least one thread.
QVXCDecoder::QVXCDecoderImplement::QVXCDecoderImplement(const std::string& path, unsigned hardwareThreads)
    : clipPath(path), pool(std::max(1u, hardwareThreads)) {
    input.open(path, std::ios::binary | std::ios::ate);
    if (!input.is_open()) {
        throw std::runtime_error(std::string(__FILE__) + ":542:" + "Video file hasnt been opened!");
    }
    clipStem = fileNameOf(path);
    const size_t ext = clipStem.rfind(".qvxc");
    if (ext == std::string::npos) throw std::runtime_error("Not qvxc video format!");
    // Cuts from the last ".qvxc" on: shot.qvxc leaves shot, the stem of the DNG names.
    clipStem.erase(ext);

    const std::streamoff end = input.tellg();
    fileSize = end > 0 ? static_cast<uint64_t>(end) : 0;
    input.seekg(0);
    uint8_t record[QVX::kLibraryHeaderBytes];
    // Presetting the defaults gives a file shorter than the record default values for the bytes it
    // lacks. The clear after the read then resets the end-of-file state so that later seeks work.
    QVX::libraryRecordFromHeader(CINEMADNG_HEADER{}, record);
    input.read(reinterpret_cast<char*>(record), sizeof record);
    input.clear();
    header = QVX::headerFromLibraryRecord(record);
    QVX::repairLibraryHeader(header, fileNameOf(path));

    // Refuse what would break the decoder: no samples, a row step that does not fit, a last
    // group reaching past its row, or buffers beyond 32-bit sizes.
    if (header.width == 0 || header.height == 0 || header.width > kMaxWidth || header.height > 0xFFFF ||
        header.width % 8 >= 4) {
        // A width of 12, for example, has 3 groups, and the third would write columns 8, 10, 12
        // and 14.
        throw std::runtime_error("Unsupported qvxc frame size " + std::to_string(header.width) + "x" +
                                 std::to_string(header.height) + "!");
    }
    geometry = FrameGeometry::forSize(static_cast<uint16_t>(header.width), static_cast<uint16_t>(header.height));
    if (geometry.frameBytes == 0 || geometry.frameBytes > UINT32_MAX ||
        uint64_t{geometry.width} * geometry.height * sizeof(uint16_t) > UINT32_MAX) {
        throw std::runtime_error("Unsupported qvxc frame size!");
    }

    // Leaves the stream at frame 0, so decompress works without an earlier setClip.
    input.seekg(static_cast<std::streamoff>(kHeaderAreaBytes));
    if (fileSize > kHeaderAreaBytes) {
        const uint64_t payload = fileSize - kHeaderAreaBytes;
        totalFrames = payload / geometry.frameBytes;
        if (payload % geometry.frameBytes != 0) {
            // Only whole frames count: a payload of 2.5 frames gives totalFrames 2 and an expected
            // size for 3.
            const uint64_t expected = kHeaderAreaBytes + (totalFrames + 1) * geometry.frameBytes;
            std::cerr << "WARNING: UNEXCEPTED VIDEO SIZE (" << fileSize << "/" << expected << ")" << std::endl;
        }
    }
    clipLength = totalFrames;
    compressed.resize(geometry.frameBytes);
}

int QVXCDecoder::QVXCDecoderImplement::decompress(std::vector<uint16_t>& out) {
    if (!input.read(reinterpret_cast<char*>(compressed.data()), static_cast<std::streamsize>(compressed.size())))
        return 1;
    const uint64_t pairs = geometry.pairCount();
    const uint64_t tasks = std::min<uint64_t>(pool.threadCount(), pairs);
    nextBandPair.store(0);
    std::vector<std::future<void>> futures;
    futures.reserve(tasks);
    for (uint64_t t = 0; t < tasks; ++t) {
        futures.push_back(pool.submit([this, &out, pairs] {
            for (;;) {
                uint64_t p = nextBandPair.load();
                // A failed exchange reloads p, so the bound is tested again before each claim and
                // the counter never passes pairs.
                do {
                    if (p >= pairs) return;
                } while (!nextBandPair.compare_exchange_weak(p, p + 1));
                QVX::decodeBandPair(compressed.data(), geometry, p, out.data());
            }
        }));
    }
    // The tasks hold out by reference and read compressed, so they must all have ended before the
    // return.
    waitAll(futures);
    return 0;
}

// Collects every future before rethrowing the first error, because leaving earlier would let the
// remaining tasks use buffers the caller may release. Later errors are dropped.
void QVXCDecoder::QVXCDecoderImplement::waitAll(std::vector<std::future<void>>& futures) {
    std::exception_ptr first;
    for (auto& f : futures) {
        try {
            f.get();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

// start must not exceed totalFrames, or the subtraction wraps. With 10 frames and start 7, counts
// 0 and 5 give 3, and count 2 gives 2.
uint64_t QVXCDecoder::QVXCDecoderImplement::clampLength(uint64_t start, uint64_t count) const {
    const uint64_t available = totalFrames - start;
    return (count >= 1 && count <= available) ? count : available;
}

uint64_t QVXCDecoder::QVXCDecoderImplement::setClip(uint64_t start, uint64_t count) {
    start = totalFrames == 0 ? 0 : std::min(start, totalFrames - 1);
    const uint64_t length = clampLength(start, count);
    // A failed read leaves the stream failed; clear it so the reader works again.
    input.clear();
    input.seekg(static_cast<std::streamoff>(kHeaderAreaBytes + start * geometry.frameBytes));
    clipStart = start;
    clipLength = length;
    return length;
}

void QVXCDecoder::QVXCDecoderImplement::decodeRange(uint64_t start, uint64_t count, const std::string& folder) {
    // Past this check length is at least 1, so last cannot fall below start.
    if (start >= totalFrames) return;
    const uint64_t length = clampLength(start, count);
    const uint64_t last = start + length - 1;
    const uint64_t tasks = std::min<uint64_t>(length, pool.threadCount());
    decodedFrames.store(0);
    nextRangeFrame.store(start);
    cancelFlag.store(false);
    // A promise can be fulfilled only once, so each run publishes a new one for cancel to wait on.
    auto completion = std::make_shared<std::promise<void>>();
    {
        std::lock_guard<std::mutex> lock(completionMutex);
        completionSignal = completion->get_future().share();
    }
    const CINEMADNG_HEADER clipHeader = header;
    std::vector<std::future<void>> futures;
    for (uint64_t t = 0; t < tasks; ++t) {
        futures.push_back(pool.submit([this, last, folder, clipHeader] {
            // A stream has a single read position, so each task opens its own.
            std::ifstream in(clipPath, std::ios::binary);
            if (!in) return;
            std::vector<uint8_t> frame(geometry.frameBytes);
            std::vector<uint16_t> samples(size_t{geometry.width} * geometry.height, 0);
            QVXDNGWriter writer(clipHeader);
            while (!cancelFlag.load()) {
                uint64_t index = nextRangeFrame.load();
                do {
                    // Testing the flag again here keeps a task from claiming another frame once it
                    // sees the cancel.
                    if (index > last || cancelFlag.load()) return;
                } while (!nextRangeFrame.compare_exchange_weak(index, index + 1));
                in.seekg(static_cast<std::streamoff>(kHeaderAreaBytes + index * geometry.frameBytes));
                if (!in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size())))
                    return;
                for (uint64_t p = 0; p < geometry.pairCount(); ++p)
                    QVX::decodeBandPair(frame.data(), geometry, p, samples.data());
                char name[32];
                // Frame 12 of shot.qvxc becomes shot_00000012.DNG. Even a 20-digit index needs
                // only 26 of the 32 bytes.
                std::snprintf(name, sizeof name, "_%08llu.DNG", static_cast<unsigned long long>(index));
                writer(samples, folder + "/" + clipStem + name);
                decodedFrames.fetch_add(1);
            }
        }));
    }
    try {
        waitAll(futures);
    } catch (...) {
        // Fulfilled on failure too, but after the tasks have ended, so a waiting cancel is not
        // released early.
        completion->set_value();
        throw;
    }
    completion->set_value();
}

// The flag is set before the wait, or the tasks would run on to the end of the range. Frames are
// claimed in rising order, so the counter stands one past the last claimed frame. Before the first
// run the signal is invalid, and the result is 0 without a wait.
uint64_t QVXCDecoder::QVXCDecoderImplement::cancel() {
    cancelFlag.store(true);
    std::shared_future<void> signal;
    {
        std::lock_guard<std::mutex> lock(completionMutex);
        signal = completionSignal;
    }
    if (signal.valid()) signal.wait();
    return nextRangeFrame.load();
}

// impl_ is declared before raw_, so its geometry is ready when raw_ is sized.
QVXCDecoder::QVXCDecoder(const std::string& path)
    : impl_(std::make_unique<QVXCDecoderImplement>(path, std::thread::hardware_concurrency())),
      raw_(size_t{impl_->geometry.width} * impl_->geometry.height, 0) {}

// Defined here because unique_ptr needs the complete QVXCDecoderImplement to delete it.
QVXCDecoder::~QVXCDecoder() = default;

CINEMADNG_HEADER QVXCDecoder::getHeader() const { return impl_->header; }
uint64_t QVXCDecoder::getTotalFrames() const { return impl_->totalFrames; }
uint64_t QVXCDecoder::getDecFrames() const { return impl_->decodedFrames.load(); }
uint64_t QVXCDecoder::setClip(uint64_t start, uint64_t count) { return impl_->setClip(start, count); }
// A decode past the last frame also makes this false, until setClip clears the stream.
bool QVXCDecoder::isReadable() const { return impl_->input.good(); }
int QVXCDecoder::decode() { return impl_->decompress(raw_); }
void QVXCDecoder::write(const std::string& folder, uint64_t start, uint64_t count) {
    impl_->decodeRange(start, count, folder);
}
bool QVXCDecoder::trim(const std::string& destination, uint64_t start, uint64_t count) {
    return impl_->trim(destination, start, count);
}
uint64_t QVXCDecoder::cancel() { return impl_->cancel(); }
