/*
 * Copies a frame range of a clip by byte arithmetic and reports progress and the outcome. run()
 * checks space, calls trimQvxcWithMode once, or twice for countMode 3, and turns a failed copy
 * into a result through failCopy. trimQvxcWithMode works out the frame size and total, sends the
 * header and then the range through copyRange, and names the finished file through PartialOutput.
 * During the payload, pausing, cancelling and disk checks take effect in the callback from
 * makeProgress. That callback shares locals of run(), so it must not outlive the call.
 */
#include "app/manager/qvxc_exporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/export/disk_space_guard.h"
#include "app/export/export_output_file.h"
#include "app/export/disk_full_error.h"
#include "core/decoder/decoder_factory.h"
#include "core/utils/logger.h"

namespace quorvex::app {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint64_t kHeaderBytes = 4096;
constexpr uint64_t kGiB = 1073741824ull;
constexpr uint64_t kMinBuffer = 256 * 1024;
constexpr uint64_t kMaxBuffer = 8 * 1024 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The temporary file of one copy: removed however the copy ends, unless it got its final name
// or it holds the whole copy (it could not be confirmed on disk or given its name: it stays, for
// the user to take).
class PartialOutput {
public:
    explicit PartialOutput(const std::string& target)
        : target_(target), path_(ExportTemporaryPath(target)) {}
    ~PartialOutput() {
        // In trimQvxcWithMode the stream out is declared after this object and so is destroyed
        // first: the file is closed before it is removed.
        if (!whole_) RemovePartialQvxcOutput(path_);
    }
    PartialOutput(const PartialOutput&) = delete;
    PartialOutput& operator=(const PartialOutput&) = delete;

    const std::string& path() const { return path_; }
    // Called once the copy is complete and closed.
    bool publish(std::string& publishedPath, std::string& error, int* systemError) {
        // Set before the naming is tried: if PublishExportOutput fails, the destructor must still
        // leave the finished copy at path_, which trimQvxcWithMode then hands out as keptPath.
        whole_ = true;
        return PublishExportOutput(path_, target_, publishedPath, error, systemError);
    }

private:
    std::string target_;
    std::string path_;
    bool whole_ = false;
};

// Which of the two source tests a path fails; empty when it is not the source.
std::string sourceClash(const std::string& source, const std::string& target) {
    if (source.empty() || target.empty()) return {};
    if (fs::path(source).lexically_normal() == fs::path(target).lexically_normal()) {
        return "QVXC trim target matches source file; refusing to overwrite input";
    }
    // Catches a target that reaches the source through a symbolic link or a relative path.
    // weakly_canonical accepts a target that does not exist yet; if either path cannot be
    // resolved, this test is skipped.
    std::error_code e1, e2;
    const fs::path a = fs::weakly_canonical(source, e1);
    const fs::path b = fs::weakly_canonical(target, e2);
    if (!e1 && !e2 && a == b) {
        return "QVXC trim target resolves to source file; refusing to overwrite input";
    }
    return {};
}

// Opens the clip only to ask for its frame count. 0 stands for unknown: no decoder, a failed open,
// or a count that is zero or negative. trimQvxcWithMode relies on that meaning when it weighs the
// two totals.
uint64_t decoderFrameCount(const std::string& path) {
    auto decoder = quorvex::core::CreateDecoderForSource(path);
    if (!decoder || !decoder->open(path)) return 0;
    const long long count = decoder->getFrameCount();
    decoder->close();
    return count > 0 ? static_cast<uint64_t>(count) : 0;
}

const char* modeName(QvxcFrameCountMode mode) {
    return mode == QvxcFrameCountMode::Decoder ? "decoder" : "file-derived";
}

// text and, when the system gave one, its reason.
std::string withReason(const char* text, int error) {
    return error == 0 ? std::string(text) : std::string(text) + ": " + std::strerror(error);
}

}  // namespace

uint64_t QvxcFrameSizeBytes(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return 0;
    // Widening to 64 bits comes before the additions, so sizes near the 32-bit limit do not wrap.
    // Both divisions round up: 1920x1080 gives 1947 / 28 = 69 and 1083 / 4 = 270, so 69 x 64 x 270
    // = 1192320 bytes.
    return (uint64_t{width} + 27) / 28 * 64 * ((uint64_t{height} + 3) / 4);
}

void RemovePartialQvxcOutput(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    // symlink_status looks at the entry itself, so a dangling link still counts as present, and
    // remove deletes the link, not what it points to.
    if (fs::exists(fs::symlink_status(path, ec))) fs::remove(path, ec);
}

bool copyRange(std::FILE* in, std::FILE* out, uint64_t bytes, uint64_t& copied,
               const QvxcCopyProgress& progress, int* ioErrno) {
    copied = 0;
    if (ioErrno != nullptr) *ioErrno = 0;
    if (bytes == 0) return true;
    uint64_t size = bytes;
    // Small copies get a buffer of exactly their size. Larger ones start at 256 KiB and double
    // until the buffer covers the copy or reaches 8 MiB: 3000000 bytes get 4194304. progress runs
    // once per buffer, so this size also affects how soon a pause or cancel is noticed.
    if (bytes > kMinBuffer) {
        size = kMinBuffer;
        while (size < bytes && size < kMaxBuffer) size *= 2;
    }
    std::vector<char> buffer(static_cast<size_t>(size), 0);
    while (true) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size, bytes - copied));
        // fread need not set errno at the end of the file, so it is cleared first. A source that
        // ends early then reports 0 instead of a stale error, which failCopy could take for a full
        // disk.
        errno = 0;
        const size_t got = std::fread(buffer.data(), 1, want, in);
        if (got == 0) {
            if (ioErrno != nullptr) *ioErrno = errno;
            return false;
        }
        errno = 0;
        if (std::fwrite(buffer.data(), 1, got, out) != got || std::ferror(out)) {
            if (ioErrno != nullptr) *ioErrno = errno;
            return false;
        }
        copied += got;
        if (progress && !progress(copied, bytes)) return false;
        if (copied >= bytes) return copied == bytes;
    }
}

bool trimQvxcWithMode(const QvxcExportContext& context, QvxcFrameCountMode mode,
                      uint64_t& frameSize, uint64_t& copiedFrames, std::string& error,
                      const QvxcCopyProgress& progress, int* writeErrno, std::string* partialPath,
                      std::string* publishedPath, std::string* keptPath) {
    if (writeErrno != nullptr) *writeErrno = 0;
    const std::string& source = context.item.filePath;
    const std::string& target = context.target;
    if (std::string clash = sourceClash(source, target); !clash.empty()) {
        error = std::move(clash);
        return false;
    }
    std::error_code ec;
    const uint64_t fileSize = fs::file_size(source, ec);
    if (ec) {
        error = "Failed to stat QVXC source file";
        return false;
    }
    if (fileSize < kHeaderBytes) {
        error = "QVXC source file smaller than 0x1000 header";
        return false;
    }
    {
        // Read in a scope of its own, so this handle is closed before decoderFrameCount opens the
        // same clip.
        FilePtr in(std::fopen(source.c_str(), "rb"));
        if (!in) {
            error = "Failed to open QVXC source file";
            return false;
        }
        unsigned char geometry[8] = {};
        if (std::fread(geometry, 1, 8, in.get()) != 8) {
            error = "QVXC file too small to read width/height";
            return false;
        }
        // Assembled byte by byte as little-endian, whatever the host's order: 80 07 00 00 gives
        // 0x0780 = 1920. The top byte is cast first because shifting an int of 128 or more by 24
        // would reach the sign bit.
        const uint32_t width = geometry[0] | geometry[1] << 8 | geometry[2] << 16 |
                               static_cast<uint32_t>(geometry[3]) << 24;
        const uint32_t height = geometry[4] | geometry[5] << 8 | geometry[6] << 16 |
                                static_cast<uint32_t>(geometry[7]) << 24;
        frameSize = QvxcFrameSizeBytes(width, height);
        if (frameSize == 0) {
            error = "Failed to derive QVXC frame size from header";
            return false;
        }
    }
    const uint64_t payload = fileSize - kHeaderBytes;
    const uint64_t derived = payload / frameSize;
    const uint64_t remainder = payload % frameSize;
    const uint64_t decoderTotal = decoderFrameCount(source);

    uint64_t total = 0;
    if (mode == QvxcFrameCountMode::FileDerived) {
        if (remainder != 0) {
            // Only countMode 0 may fall back to the decoder's total, and only when there is one.
            // With modes 1 and 3 a payload that does not divide evenly ends the copy.
            if (context.countMode != 0 || decoderTotal == 0) {
                error = "QVXC payload is not divisible by derived frame size: payload=" +
                        std::to_string(payload) + " frameSize=" + std::to_string(frameSize) +
                        " remainder=" + std::to_string(remainder);
                return false;
            }
            LogBuilder(Logger::Warning)
                << "QvxcExporter: file-derived frame count misaligned; falling back to "
                   "decoder-reported total source="
                << source << " payload=" << payload << " frameSize=" << frameSize
                << " remainder=" << remainder << " decoderTotal=" << decoderTotal;
            total = decoderTotal;
        } else if (decoderTotal == 0 || decoderTotal == derived) {
            // An unknown decoder total contradicts nothing, so the file's own count stands. A clip
            // that is all header has derived 0 and, if the decoder gives nothing either, is
            // refused by the total == 0 check below.
            total = derived;
            LogBuilder(Logger::Info) << "QvxcExporter: using file-derived frame count source="
                                     << source << " derivedTotal=" << derived
                                     << " decoderTotal=" << decoderTotal << " frameSize=" << frameSize;
        } else {
            // The same rule as for a remainder. With derived 100 and decoder 98, mode 0 goes on
            // with 98, while modes 1 and 3 fail.
            if (context.countMode != 0) {
                error = "Derived QVXC frame count does not match decoder: derived=" +
                        std::to_string(derived) + " decoder=" + std::to_string(decoderTotal);
                return false;
            }
            LogBuilder(Logger::Warning)
                << "QvxcExporter: file-derived frame count mismatches decoder-reported total; "
                   "falling back to decoder source="
                << source << " derivedTotal=" << derived << " decoderTotal=" << decoderTotal;
            total = decoderTotal;
        }
    } else {
        LogBuilder(Logger::Info) << "QvxcExporter: using decoder-reported frame count source="
                                 << source << " decoderTotal=" << decoderTotal;
        if (decoderTotal == 0) {
            error = "QVXC decoder-reported frame count unavailable";
            return false;
        }
        total = decoderTotal;
    }
    if (total == 0) {
        error = "QVXC total frame count resolved to 0";
        return false;
    }
    // The sign is tested before the cast, because a negative start would become a huge unsigned
    // value. After this check at least one frame is left, so n below is never 0.
    if (context.startFrame < 0 || static_cast<uint64_t>(context.startFrame) >= total) {
        error = "Trim start frame out of range: start=" + std::to_string(context.startFrame) +
                " total=" + std::to_string(total);
        return false;
    }
    // A count of 0 means up to the end, and a longer one is cut to what is left: with total 100
    // and start 90, both 0 and 20 give n = 10.
    const uint64_t rest = total - static_cast<uint64_t>(context.startFrame);
    const uint64_t n = (context.frameCount == 0 || context.frameCount > rest) ? rest : context.frameCount;
    // The decoder's count may exceed what the file holds; never copy past its end.
    const uint64_t endByte = kHeaderBytes + (static_cast<uint64_t>(context.startFrame) + n) * frameSize;

    FilePtr in(std::fopen(source.c_str(), "rb"));
    if (!in) {
        error = "Failed to open QVXC source for reading";
        return false;
    }
    // The copy is written under a temporary name and named only when complete.
    PartialOutput partial(target);
    std::string createError;
    int openErrno = 0;
    const int fd = CreateExportFile(partial.path(), createError, &openErrno);
    FilePtr out(fd < 0 ? nullptr : ::fdopen(fd, "wb"));
    if (!out) {
        // fdopen takes over fd only when it succeeds, so on failure the descriptor is closed by
        // hand, with errno saved first because close may change it.
        if (fd >= 0) {
            openErrno = errno;
            ::close(fd);
        }
        if (writeErrno != nullptr) *writeErrno = openErrno;
        error = withReason("Failed to open QVXC target for writing", openErrno);
        return false;
    }
    if (partialPath != nullptr) *partialPath = partial.path();
    // Closes the stream; partial then removes the file on return. writeErrno keeps what copyRange
    // left in it, which is 0 after a stop by progress or for a range outside the file.
    auto abandon = [&](const char* text) {
        out.reset();
        error = text;
        return false;
    };
    uint64_t copied = 0;
    // No progress is passed for the header: its end would satisfy done == totalBytes and mark the
    // output whole before a single frame was copied.
    if (!copyRange(in.get(), out.get(), kHeaderBytes, copied, nullptr, writeErrno)) {
        return abandon("Failed to copy QVXC header");
    }
    // A range that ends past the file is refused before any frame is read. With 1192320-byte
    // frames, start 10 and n 5 end at 4096 + 15 x 1192320 = 17888896.
    if (endByte > fileSize ||
        fseeko(in.get(), static_cast<off_t>(kHeaderBytes + context.startFrame * frameSize),
               SEEK_SET) != 0) {
        return abandon("Failed to seek QVXC source to trim start");
    }
    if (!copyRange(in.get(), out.get(), n * frameSize, copied, progress, writeErrno)) {
        return abandon("Failed to copy QVXC frame payload");
    }
    // What the stream still holds goes to the system; a failure leaves the copy short, and it
    // goes. Whether it reached the disk is asked when it is named: a copy that is whole but not
    // confirmed there is kept, as a video is.
    errno = 0;
    if (std::fflush(out.get()) != 0) {
        const int failure = errno;
        if (writeErrno != nullptr) *writeErrno = failure;
        out.reset();
        error = withReason("Failed to flush QVXC target file", failure);
        return false;
    }
    errno = 0;
    // release() gives up ownership, so the deleter cannot close the stream a second time. Closing
    // by hand also lets a late write error be seen, which FileCloser would ignore.
    if (std::fclose(out.release()) != 0) {
        const int failure = errno;
        if (writeErrno != nullptr) *writeErrno = failure;
        error = withReason("Failed to flush QVXC target file", failure);
        return false;
    }
    std::string published;
    if (!partial.publish(published, error, writeErrno)) {
        if (keptPath != nullptr) *keptPath = partial.path();
        return false;
    }
    if (publishedPath != nullptr) *publishedPath = published;
    copiedFrames = n;
    return true;
}

QvxcExportResult QvxcExporter::run(const QvxcExportContext& context, int fileIndex,
                                   const FileProgressCallback& fileProgress,
                                   const OverallProgressCallback& overallProgress,
                                   uint64_t doneFramesBefore, uint64_t totalAllFrames,
                                   Clock::time_point exportStart) const {
    QvxcExportResult result;
    Clock::time_point fileStart = Clock::now();
    RuntimeDiskCheckState diskState;
    const uint64_t projected =
        EstimateInitialQvxcTotalBytes(context.sourceBytes, context.sourceFrameCount, context.frameCount);
    const uint64_t T = std::max<uint64_t>(context.frameCount, 1);
    std::string diskError;  // the job's error when a disk check inside the copy stopped it

    auto seconds = [](Clock::time_point from) {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - from).count());
    };

    // The primary copy as it grows: its temporary file, then the named target.
    std::string measured;
    auto report = [&](int percent, uint64_t frames, uint64_t total, bool final) {
        std::error_code ec;
        if (!measured.empty() && fs::exists(measured, ec)) {
            const uint64_t size = fs::file_size(measured, ec);
            if (ec) throw std::runtime_error("Failed to read the size of the QVXC target: " + ec.message());
            if (size > 0) {
                const uint64_t m = std::min(frames, total);
                // Bytes per frame assumed until 8 frames are done, rounded up and with the 1 GiB
                // reserve included: a projection of 3 GiB over 256 frames gives 4 GiB / 256 = 16
                // MiB.
                const uint64_t baseline = total == 0 ? 0 : (projected + kGiB + total - 1) / total;
                const uint64_t need =
                    EstimateRemainingBytesWithObservedThreshold(size, m, total - m, baseline, 8, 0);
                if (ShouldRunRuntimeDiskCheck(diskState, size, Clock::now(), 134217728,
                                              std::chrono::milliseconds(5000))) {
                    LogBuilder(Logger::Info)
                        << "QvxcExporter: runtime disk check triggered doneFrames=" << m
                        << " estimateSource=" << (m >= 8 ? "observed" : "startup-baseline")
                        << " observedBytes=" << size << " (" << FormatBytes(size) << ")"
                        << " remainingNeedBytes=" << need << " (" << FormatBytes(need) << ")";
                    EnsureSpaceAvailable(context.outputDir, need, "QvxcExporter runtime disk check",
                                         "runtime-observed-growth");
                }
            }
        }
        if (fileProgress) {
            const int elapsed = seconds(fileStart);
            // A straight projection from the pace so far: 25 of 100 frames in 10 s leave 10 x 75 /
            // 25 = 30 s. The order of the cases keeps frames = 0 out of the division.
            int remaining = 0;
            if (final) remaining = kRemainingFinalizing;
            else if (frames >= total) remaining = 0;
            else if (frames == 0) remaining = kRemainingUnknown;
            else remaining = static_cast<int>(static_cast<uint64_t>(elapsed) * (total - frames) / frames);
            fileProgress(percent, std::to_string(frames) + "/" + std::to_string(total), elapsed,
                         remaining);
        }
        if (overallProgress && totalAllFrames > 0) {
            const int overall = static_cast<int>((frames + doneFramesBefore) * 100 / totalAllFrames);
            const int elapsed = seconds(exportStart);
            const uint64_t r = std::min(total, frames) + doneFramesBefore;
            int remaining = 0;
            if (final) remaining = kRemainingFinalizing;
            else if (r >= totalAllFrames) remaining = 0;
            else if (r == 0) remaining = kRemainingUnknown;
            else remaining = static_cast<int>(static_cast<uint64_t>(elapsed) * (totalAllFrames - r) / r);
            overallProgress(overall, fileIndex, elapsed, remaining);
        }
    };

    // Set once the job's last copy has every byte written: from then on a cancel no longer undoes
    // the output.
    bool whole = false;

    // Reports and pause waits of one copy; the job's last copy tells when its output is whole.
    auto makeProgress = [&](int base, int span, bool lastCopy) {
        struct Last {
            int percent = -1;
            uint64_t frames = UINT64_MAX;
            Clock::time_point time{};
        };
        // QvxcCopyProgress is a std::function and may be copied; the shared pointer lets the
        // copies use one throttle state. The starting values match no real report, so the first
        // one is not held back as a repeat.
        auto last = std::make_shared<Last>();
        return QvxcCopyProgress([&, base, span, lastCopy, last](uint64_t done, uint64_t totalBytes) -> bool {
            // The pause is taken between buffers, on the copying thread itself. A cancel ends the
            // wait as well, otherwise a paused job could not be cancelled. Without a mutex and
            // condition variable the copy simply goes on.
            if (IsFlagSet(context.paused) && !IsFlagSet(context.cancel) && context.pauseMutex &&
                context.pauseCv) {
                Logger::log(Logger::Info, "QvxcExporter: thread entering PAUSE state");
                std::unique_lock<std::mutex> lock(*context.pauseMutex);
                const auto pausedAt = Clock::now();
                context.pauseCv->wait(lock, [&] {
                    return !IsFlagSet(context.paused) || IsFlagSet(context.cancel);
                });
                const auto pausedFor = Clock::now() - pausedAt;
                // Both start times move on by the pause, so it drops out of the elapsed and
                // remaining times: 20 s paused in 50 s counts as 30 s. exportStart is this call's
                // own copy, so the caller's value stays as it was.
                fileStart += pausedFor;
                exportStart += pausedFor;
                Logger::log(Logger::Info, "QvxcExporter: thread RESUMING from PAUSE state");
            }
            if (lastCopy && done == totalBytes) {
                // Asked at the last buffer, before the final flush and the naming. On false the
                // copy fails and its temporary file goes. Once whole is set, failCopy reports a
                // later error as a failure even if a cancel has come in.
                if (!CommitWholeOutput(context)) return false;
                whole = true;
            } else if (IsFlagSet(context.cancel)) {
                return false;
            }
            if (totalBytes == 0) return true;
            const uint64_t frames = std::min<uint64_t>(
                static_cast<uint64_t>(static_cast<long double>(T) * done / totalBytes), T);
            // Maps the copy onto its share of the bar: half way, base 1 and span 49 give 1 + 24 =
            // 25, while base 50 and span 49 give 74.
            const int percent =
                base + static_cast<int>(std::min<uint64_t>(uint64_t(span) * done / totalBytes, span));
            const auto now = Clock::now();
            // Before the last buffer, an update goes out only when both the percent and the frame
            // count have changed and 80 ms have passed. report also holds the disk check, so that
            // is throttled here too.
            if (done < totalBytes &&
                (percent == last->percent || frames == last->frames ||
                 now - last->time < std::chrono::milliseconds(80))) {
                return true;
            }
            last->percent = percent;
            last->frames = frames;
            last->time = now;
            try {
                report(percent, frames, T, percent >= 99 || frames >= T);
            } catch (const std::exception& e) {
                // Kept aside because trimQvxcWithMode only sees a stopped copy and returns a
                // general text; failCopy puts this one first.
                diskError = DiskCheckFailureText(e);
                return false;
            }
            return true;
        });
    };

    const std::string& source = context.item.filePath;

    if (context.frameCount != 0) {
        std::string message;
        bool shortage = false;
        if (!TryEnsureSpaceAvailable(context.outputDir, kGiB, "low disk space",
                                     "startup-minimum-reserve", message, &shortage)) {
            result.failed = true;
            result.error = shortage ? MarkDiskError(message) : message;
            return result;
        }
    }
    if (fileProgress) fileProgress(0, "0/" + std::to_string(context.frameCount), 0, kRemainingUnknown);
    if (IsFlagSet(context.cancel)) {
        result.cancelled = true;
        return result;
    }
    if (overallProgress && totalAllFrames > 0) {
        overallProgress(static_cast<int>(doneFramesBefore * 100 / totalAllFrames), fileIndex,
                        seconds(exportStart), kRemainingUnknown);
    }

    // A failed copy has removed its own temporary file, unless it was whole (kept, and the text
    // says where); nothing at a final name is touched. Copy failures caused by the volume: the
    // disk checks, writes and namings that ran out of space. complete: the clip itself, whole and
    // named, when only its comparison copy failed; the text says where it is.
    auto failCopy = [&](QvxcFrameCountMode mode, const std::string& text, int ioErrno, const std::string& kept,
                        const std::string& complete = {}) {
        // The order of the cases matters. A cancel before the output was whole comes first, since
        // the stop itself makes the copy fail. Then comes a disk check's own text, then an errno
        // that means a full disk, then everything else.
        if (!whole && IsFlagSet(context.cancel)) {
            result.cancelled = true;
            return;
        }
        result.failed = true;
        const std::string where =
            complete.empty() ? std::string() : "; the trimmed clip itself is complete as " + complete;
        if (!diskError.empty()) {
            result.error = diskError + where;
        } else if (IsDiskFullErrno(ioErrno)) {
            // The text of a kept copy says where it stays, so it is used instead of the bare
            // system reason.
            const std::string detail = kept.empty() ? std::strerror(ioErrno) : text;
            result.error = BuildDiskFullError(context.outputDir, detail + where);
        } else {
            result.error = std::string("QVXC trim (") + modeName(mode) + " mode) failed: " + text + where;
        }
    };

    try {
        report(1, 0, T, false);
    } catch (const std::exception& e) {
        result.failed = true;
        result.error = DiskCheckFailureText(e);
        return result;
    }

    const QvxcFrameCountMode primaryMode =
        context.countMode == 2 ? QvxcFrameCountMode::Decoder : QvxcFrameCountMode::FileDerived;
    uint64_t frameSize = 0, copied = 0;
    std::string error;
    int ioErrno = 0;
    std::string published, kept;
    // For mode 3 this copy takes 1 to 50 percent and is not the last, so a cancel can still undo
    // the job. Otherwise it is the only copy and decides when the output is whole.
    if (!trimQvxcWithMode(context, primaryMode, frameSize, copied, error,
                          makeProgress(1, context.countMode == 3 ? 49 : 99, context.countMode != 3), &ioErrno,
                          &measured, &published, &kept)) {
        failCopy(primaryMode, error, ioErrno, kept);
        return result;
    }
    // The clip has left its temporary name, so later size checks must look at the published one.
    measured = published;
    if (published != context.target) {
        LogBuilder(Logger::Info) << "QvxcExporter: " << context.target << " was taken; the clip is " << published;
    }
    uint64_t secondSize = 0, secondCopied = 0;
    std::string secondPath;
    if (context.countMode == 3) {
        // Beside the primary copy, under the name it got.
        secondPath = fs::path(published).replace_extension(kQvxcComparisonCopyExtension).string();
        try {
            report(50, T / 2, T, false);
        } catch (const std::exception& e) {
            diskError = DiskCheckFailureText(e);
        }
        QvxcExportContext second = context;
        second.target = secondPath;
        std::string secondError;
        // secondPath is replaced by the name actually given only when the copy succeeds.
        // partialPath is null, so measured keeps pointing to the first clip.
        if (!diskError.empty() ||
            !trimQvxcWithMode(second, QvxcFrameCountMode::Decoder, secondSize, secondCopied,
                              secondError, makeProgress(50, 49, true), &ioErrno, nullptr, &secondPath, &kept)) {
            failCopy(QvxcFrameCountMode::Decoder, secondError, ioErrno, kept, published);
            if (result.cancelled) {
                // A cancelled job leaves nothing: the clip this run named goes too (never a file
                // of that name someone else made).
                RemovePartialQvxcOutput(published);
            } else {
                // The clip is finished work: it stays, and the error says where.
                LogBuilder(Logger::Warning) << "QvxcExporter: comparison copy failed; the clip stays at " << published;
            }
            return result;
        }
    }
    LogBuilder(Logger::Info) << "QvxcExporter: trim completed source=" << source
                             << " primaryOut=" << published
                             << " primaryMode=" << modeName(primaryMode)
                             << " start=" << context.startFrame << " count=" << context.frameCount
                             << " frameSize(primary)=" << frameSize
                             << " copiedFrames(primary)=" << copied;
    if (context.countMode == 3) {
        LogBuilder(Logger::Info) << "QvxcExporter: comparison output path=" << secondPath
                                 << " secondaryMode=decoder frameSize(secondary)=" << secondSize
                                 << " copiedFrames(secondary)=" << secondCopied;
    }
    // Only a fully successful run gets this far, so publishedPath stays empty on a failure even
    // when the first clip exists; the error text carries its name then.
    result.framesWritten = copied;
    result.publishedPath = published;
    // T is 1 when frameCount was 0 and may exceed what was copied, so the closing report uses the
    // copied count: "240/240" for 240 frames.
    const uint64_t shown = std::max<uint64_t>(copied, 1);
    try {
        report(99, shown, shown, true);
    } catch (const std::exception& e) {
        // The copy is complete; a failing space query after it changes nothing.
        LogBuilder(Logger::Warning) << "QvxcExporter: closing disk check failed: " << e.what();
    }
    return result;
}

}  // namespace quorvex::app
