// The optional read-ahead thread that warms the file cache ahead of a queue row's playback. The
// GUI thread only posts requests; the thread settles each one for 150 ms, opens its own decoder,
// reads a few frames and throws the decoder away. Only the request fields cross threads, under
// prewarmMutex; the atomic generation lets the thread drop stale work without the lock.
#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "app/ui/main_window.h"
#include "core/decoder/decoder_factory.h"
#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"
#include "core/interfaces/raw_frame.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

// Serves a playback prefetch through three records: the pending request, the active one and the
// last finished one. scheduleFilePrewarm filters a request, compares it with all three and, if it
// is new, stores it as pending under a fresh generation number. filePrewarmThreadMain moves
// pending to active, works on it while its generation is still the newest, and records a success
// as last done. Starting is lazy, on the first accepted file, while stopFilePrewarmThread must run
// before the window's members go away, because the thread uses them through this.
constexpr int kDuplicateFrameWindow = 7;
constexpr auto kCooldown = std::chrono::nanoseconds(2'000'000'000);
constexpr int kSettleSteps = 15;
constexpr auto kSettleStep = std::chrono::milliseconds(10);

// Frames to read per request: "QUORVEX_PREWARM_FRAMES" clamped to 1..4; 2 without a number.
int prewarmFrameCount() {
    const QByteArray text = qgetenv("QUORVEX_PREWARM_FRAMES");
    // Unset and empty both give the default 2. Otherwise leading digits count: "3x" gives 3, "abc"
    // gives 2 because strtol consumes nothing, "0" is raised to 1 and "9" is lowered to 4.
    if (text.isEmpty()) return 2;
    const char* begin = text.constData();
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin) return 2;
    // Clamping happens on the long, before the cast, so a huge number ends as 4 instead of
    // wrapping in int.
    return static_cast<int>(std::clamp<long>(value, 1, 4));
}

bool sameRequestNear(const std::string& path, bool reverse, int frame, const std::string& otherPath,
                     bool otherReverse, int otherFrame) {
    // The window is inclusive and works in both directions: against frame 100, frames 93 to 107
    // match and 108 does not. Path and direction must be equal, so the same frame in reverse is a
    // new request.
    return path == otherPath && reverse == otherReverse && std::abs(frame - otherFrame) <= kDuplicateFrameWindow;
}

}  // namespace

bool isFilePrewarmEnabled() {
    // A function-local static is initialised once, so the variable is read and logged on the first
    // call and later changes to the environment have no effect. Just the exact text "1" enables
    // it; "true" does not.
    static const bool enabled = [] {
        const bool on = qgetenv("QUORVEX_FILE_PREWARM") == "1";
        LogBuilder(Logger::Info) << "[Prewarm] enabled=" << (on ? 1 : 0)
                                 << " reason=" << (on ? "explicit-opt-in" : "default-off")
                                 << " opt_in=QUORVEX_FILE_PREWARM=1";
        return on;
    }();
    return enabled;
}

void MainWindow::scheduleFilePrewarm(const std::string& path, int frame, bool reverse) {
    if (path.empty()) return;
    // The suffix test comes before the policy test, so files of other types return without a log
    // line.
    if (QFileInfo(QString::fromStdString(path)).suffix().compare(QStringLiteral("qvxc"), Qt::CaseInsensitive) != 0)
        return;
    if (!isFilePrewarmEnabled()) {
        LogBuilder(Logger::Info) << "[Prewarm] skipped file=" << path
                                 << " reason=policy-disabled (default-off-or-MAS)";
        return;
    }
    ensureFilePrewarmThread();
    // Negative frames become 0 before the comparison, so the duplicate window and the stored
    // request use the same number.
    frame = std::max(frame, 0);
    const auto now = std::chrono::steady_clock::now();

    // The reason is chosen under the lock but logged after it is released, which keeps the worker
    // from waiting on logging.
    const char* skipReason = nullptr;
    {
        std::lock_guard<std::mutex> lock(prewarmMutex);
        const bool duplicate =
            (prewarmPendingValid && sameRequestNear(path, reverse, frame, prewarmPending.path,
                                                    prewarmPending.reverse, prewarmPending.frame)) ||
            (prewarmActiveValid && sameRequestNear(path, reverse, frame, prewarmActive.path,
                                                   prewarmActive.reverse, prewarmActive.frame));
        // A finished record that was never filled has an empty path and cannot match, since empty
        // paths were turned away at the top.
        const bool cooling = sameRequestNear(path, reverse, frame, prewarmLastDone.path, prewarmLastDone.reverse,
                                             prewarmLastDone.frame) &&
                             now - prewarmLastDone.time < kCooldown;
        if (duplicate) {
            skipReason = "duplicate_pending";
        } else if (cooling) {
            skipReason = "cooldown";
        } else {
            // Overwriting pending is intended: one slot holds the newest request. Raising the
            // generation in the same step makes whatever the worker is settling or reading stale.
            prewarmPending = FilePrewarmRequest{path, frame, reverse, prewarmGeneration.fetch_add(1) + 1};
            prewarmPendingValid = true;
        }
    }
    if (skipReason != nullptr) {
        LogBuilder(Logger::Info) << "[Prewarm] skipped file=" << path << " reason=" << skipReason;
        return;
    }
    prewarmCondition.notify_all();
}

void MainWindow::ensureFilePrewarmThread() {
    // The joinable test keeps a running thread from being overwritten; assigning to a joinable
    // std::thread terminates the program.
    if (!isFilePrewarmEnabled() || prewarmThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(prewarmMutex);
        // Cleared before the thread starts, otherwise a thread started after an earlier stop would
        // see the old flag and return at once.
        prewarmStopRequested = false;
    }
    prewarmThread = std::thread([this] { filePrewarmThreadMain(); });
}

void MainWindow::stopFilePrewarmThread() {
    {
        std::lock_guard<std::mutex> lock(prewarmMutex);
        prewarmStopRequested = true;
        prewarmPendingValid = false;
    }
    // Bumping the generation ends a settle within about one 10 ms step and the frame loop after
    // the frame in progress. The join still waits for whichever decoder call is running.
    prewarmGeneration.fetch_add(1);
    prewarmCondition.notify_all();
    if (prewarmThread.joinable()) prewarmThread.join();
}

void MainWindow::filePrewarmThreadMain() {
    const int frameCount = prewarmFrameCount();
    for (;;) {
        FilePrewarmRequest request;
        {
            std::unique_lock<std::mutex> lock(prewarmMutex);
            // The predicate covers spurious wake-ups and a request posted while the worker was
            // busy, whose notification nobody was waiting for.
            prewarmCondition.wait(lock, [this] { return prewarmStopRequested || prewarmPendingValid; });
            if (prewarmStopRequested) return;
            request = prewarmPending;
            prewarmPendingValid = false;
            // Pending becomes active under one lock, so a repeated request finds it in one slot or
            // the other.
            prewarmActive = request;
            prewarmActiveValid = true;
        }
        const auto current = [&] { return prewarmGeneration.load() == request.generation; };

        // Rapid row changes replace the request while it settles; only the last one is read.
        for (int step = 0; step < kSettleSteps && current(); ++step) std::this_thread::sleep_for(kSettleStep);

        // Failures end the request silently and leave it out of the cooldown, so it may come again.
        if (current()) {
            try {
                std::shared_ptr<core::Decoder> decoder = core::CreateDecoderForSource(request.path);
                const long long frames = decoder && decoder->open(request.path) ? decoder->getFrameCount() : 0;
                if (frames >= 1) {
                    // Reverse playback needs the frames leading up to the requested one: frame 100
                    // with a count of 2 starts at 99 and reads 99 and 100. The clamp turns reverse
                    // frame 0, which gives -1, into 0.
                    long long start = request.reverse ? request.frame - frameCount + 1 : request.frame;
                    start = std::clamp<long long>(start, 0, frames - 1);
                    std::int64_t read = 0;
                    if (decoder->seek(start)) {
                        if (auto* own = dynamic_cast<core::QvxcRebuiltDecoderAdapter*>(decoder.get())) {
                            read = own->warmupSequentialReads(static_cast<std::uint64_t>(frameCount));
                        } else {
                            // The generation is tested before each frame, so a newer request ends
                            // this loop early; the adapter branch reads its whole batch in one
                            // call.
                            core::RawFrame scratch;
                            while (read < frameCount && current() && decoder->decodeNextFrame(scratch)) ++read;
                        }
                    }
                    if (read >= 1 && current()) {
                        {
                            std::lock_guard<std::mutex> lock(prewarmMutex);
                            // Stores the requested frame, not the shifted start, because later
                            // requests are compared by requested frame. It is written before the
                            // active slot is cleared, so a repeat meets either the duplicate check
                            // or the cooldown.
                            prewarmLastDone = PrewarmLastDone{request.path, request.frame, request.reverse,
                                                              std::chrono::steady_clock::now()};
                        }
                        LogBuilder(Logger::Info)
                            << "[Prewarm] background_io_only=1 file=" << request.path << " startFrame=" << start
                            << " reverse=" << (request.reverse ? 1 : 0) << " decoded=" << read;
                    }
                }
                decoder.reset();
            } catch (const std::exception&) {
                // A decoder that throws counts as a failed read.
            }
        }
        // Reached by stale, failed and finished requests alike; without it the active record would
        // go on turning away near requests as duplicates.
        std::lock_guard<std::mutex> lock(prewarmMutex);
        if (prewarmActiveValid && prewarmActive.generation == request.generation) {
            prewarmActiveValid = false;
            prewarmActive.path.clear();
        }
    }
}

}  // namespace quorvex::app::ui
