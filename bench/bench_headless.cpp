// bench_headless: the real program (quorvex) on a synthesised 4608x3072 clip, run as a child
// process with its own HOME, as a render node would: peak resident memory of a headless render of
// one frame and of a ProRes HQ and a DNG export, and the DNG export's time to its first written
// frame and frames per second after it, with and without the default embedded previews.
// Baselines from the same run: decoding one frame alone (qvxc-tool, peak memory) and the DNG
// export without previews (frames per second). The first DNG export of the run starts with an
// empty shader cache ("first_frame_cold_s"); the measured one finds it filled, like every later
// process on the machine.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tools/qvxc_encoder/alternating_clip.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 4608;
constexpr uint32_t kHeight = 3072;
constexpr int kClipFrames = 48;

struct Fixture {
    fs::path root;
    fs::path clip;
    fs::path home;
    int run = 0;
    double coldFirstFrameSeconds = -1.0;

    Fixture() {
        root = fs::temp_directory_path() / ("quorvex_bench_headless_" + std::to_string(getpid()));
        home = root / "home";
        fs::create_directories(home);
        clip = root / "A001_C001.qvxc";
        quorvex::tools::writeAlternatingClip(clip.string(), kWidth, kHeight, kClipFrames,
                                             quorvex::tools::SyntheticPattern::Gradient,
                                             quorvex::tools::SyntheticPattern::Noise);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path freshFolder() {
        const fs::path dir = root / ("out" + std::to_string(run++));
        fs::create_directories(dir);
        return dir;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

struct ChildRun {
    bool ok = false;
    double seconds = 0.0;
    double peakMegabytes = 0.0;
    // Seconds from the start until each output file with the watched extension appeared.
    std::vector<double> fileTimes;
};

bool hasExtension(const fs::path& path, const std::string& upper) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::toupper);
    return extension == upper;
}

// Runs program with args and extra environment entries, watching `watch` (recursively) for new
// files with extension `watchExtension` while it runs.
ChildRun runChild(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& extraEnv, const fs::path& watch = {},
                  const std::string& watchExtension = {}) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : extraEnv) env[key] = value;
    std::vector<std::string> envText;
    for (const auto& [key, value] : env) envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = {program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argText) argv.push_back(text.data());
    argv.push_back(nullptr);

    ChildRun result;
    const auto start = Clock::now();
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;

    std::map<std::string, double> seen;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        if (!watch.empty()) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(watch, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                // By name: a DNG frame is seen first in the sequence's temporary folder, and
                // again under the final folder name once the sequence is whole.
                if (it->is_regular_file(ec) && hasExtension(it->path(), watchExtension))
                    seen.emplace(it->path().filename().string(), now);
            }
        }
        if (done == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (const auto& [path, time] : seen) result.fileTimes.push_back(time);
    std::sort(result.fileTimes.begin(), result.fileTimes.end());
    return result;
}

std::map<std::string, std::string> programEnvironment(const Fixture& f) {
    return {{"HOME", f.home.string()},
            {"XDG_CONFIG_HOME", (f.home / ".config").string()},
            {"XDG_DATA_HOME", (f.home / ".local/share").string()},
            {"XDG_CACHE_HOME", (f.home / ".cache").string()},
            {"QT_QPA_PLATFORM", "offscreen"}};
}

void reportMemory(benchmark::State& state, const ChildRun& run) {
    state.SetIterationTime(run.seconds);
    state.counters["peak_rss_mb"] = run.peakMegabytes;
    state.counters["seconds"] = run.seconds;
}

// Baseline: decoding one frame of the clip alone.
void BM_DecodeOneFramePeak(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const ChildRun run = runChild(QUORVEX_QVXC_TOOL_PATH, {"decode", f.clip.string(), "--frame", "0", "--sha256"},
                                      programEnvironment(f));
        if (!run.ok) return state.SkipWithError("qvxc-tool decode failed");
        reportMemory(state, run);
    }
}

void BM_HeadlessRenderOneFrame(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const fs::path out = f.freshFolder();
        const ChildRun run = runChild(QUORVEX_PROGRAM_PATH,
                                      {"--headless-render", "--input", f.clip.string(), "--render-output",
                                       (out / "frame.png").string()},
                                      programEnvironment(f));
        if (!run.ok) return state.SkipWithError("headless render failed");
        reportMemory(state, run);
        fs::remove_all(out);
    }
}

void BM_HeadlessExportProResHQ(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const fs::path out = f.freshFolder();
        const ChildRun run = runChild(QUORVEX_PROGRAM_PATH,
                                      {"--headless-export", "--input", f.clip.string(), "--out", out.string(),
                                       "--format", "prores-hq"},
                                      programEnvironment(f));
        if (!run.ok) return state.SkipWithError("ProRes export failed");
        reportMemory(state, run);
        state.counters["frames_per_s"] = kClipFrames / run.seconds;
        fs::remove_all(out);
    }
}

// previews: the default embedded previews (1) or none (0).
void runDngExport(benchmark::State& state, bool previews) {
    Fixture& f = fixture();
    auto env = programEnvironment(f);
    env["QUORVEX_DNG_VADO_PREVIEW"] = previews ? "1" : "0";
    for (auto _ : state) {
        const fs::path out = f.freshFolder();
        const ChildRun run = runChild(QUORVEX_PROGRAM_PATH,
                                      {"--headless-export", "--input", f.clip.string(), "--out", out.string(),
                                       "--format", "dng"},
                                      env, out, ".DNG");
        if (!run.ok || run.fileTimes.size() != static_cast<size_t>(kClipFrames))
            return state.SkipWithError("DNG export failed or wrote the wrong number of frames");
        reportMemory(state, run);
        const double first = run.fileTimes.front();
        state.counters["first_frame_s"] = first;
        state.counters["frames_per_s_after_first"] = (kClipFrames - 1) / (run.fileTimes.back() - first);
        if (previews && f.coldFirstFrameSeconds >= 0.0) state.counters["first_frame_cold_s"] = f.coldFirstFrameSeconds;
        fs::remove_all(out);
    }
}

// Fills the shader cache of the benchmark's HOME, as any earlier run on the machine would, and
// keeps the cold start's first-frame time.
void BM_DngExportColdStart(benchmark::State& state) {
    Fixture& f = fixture();
    auto env = programEnvironment(f);
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(f.home / ".cache", ec);
        const fs::path out = f.freshFolder();
        const ChildRun run = runChild(QUORVEX_PROGRAM_PATH,
                                      {"--headless-export", "--input", f.clip.string(), "--out", out.string(),
                                       "--format", "dng", "--range-end", "3"},
                                      env, out, ".DNG");
        if (!run.ok || run.fileTimes.empty()) return state.SkipWithError("DNG export failed");
        state.SetIterationTime(run.seconds);
        f.coldFirstFrameSeconds = run.fileTimes.front();
        state.counters["first_frame_cold_s"] = f.coldFirstFrameSeconds;
        fs::remove_all(out);
    }
}

void BM_DngExportWithoutPreviews(benchmark::State& state) { runDngExport(state, false); }
void BM_DngExportDefaultPreviews(benchmark::State& state) { runDngExport(state, true); }

#define QUORVEX_HEADLESS_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)

QUORVEX_HEADLESS_BENCH(BM_DecodeOneFramePeak);
QUORVEX_HEADLESS_BENCH(BM_HeadlessRenderOneFrame);
QUORVEX_HEADLESS_BENCH(BM_HeadlessExportProResHQ);
QUORVEX_HEADLESS_BENCH(BM_DngExportColdStart);
QUORVEX_HEADLESS_BENCH(BM_DngExportWithoutPreviews);
QUORVEX_HEADLESS_BENCH(BM_DngExportDefaultPreviews);

}  // namespace

BENCHMARK_MAIN();
