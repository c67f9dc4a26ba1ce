// bench_window_playback: the real program (quorvex, its main window under the X server of the run,
// e.g. xvfb-run -a -s "-screen 0 1920x1080x24 -noreset") plays a synthesised clip for 10 s, looping,
// and reports what it presented: "presented_fps" is the program's own count of presented frames
// over the seconds from the press of Play, "stall_max_ms" the longest turn of its event loop while
// playing (its test hook's stall watch; 0 when none reached 50 ms) and "stalls_over_100ms" how many
// passed 100 ms; "settled_fps" counts from a second after the press, past the first start-up.
// Cases: clip 0 is 4608x3072, 1 is 1920x1080 (96 frames of noise, 24 fps, made with qvxc-tool
// synth); window 0 is the main window's default size, 1 is 1920x1080; reverse 1 plays
// backwards; scope -1 hides the scopes panel (the same run's baseline), 0..3 is the panel's display
// mode (waveform overlay, the default; waveform separate; histogram overlay; histogram separate).
// Each case starts the program afresh on a home folder of its own.
//
// QUORVEX_BENCH_PROGRAM runs another build of the program; QUORVEX_BENCH_KEEP_HOMES keeps the
// runs' home folders (their logs) in the temporary folder; QUORVEX_BENCH_PLAY_SECONDS plays
// longer or shorter; QUORVEX_BENCH_PERF=<prefix> records the playing program with `perf record -g`
// into <prefix>-<case>.data.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/main/hooked_program.h"

namespace {

namespace fs = std::filesystem;

constexpr int kClipFrames = 96;

QString qpath(const fs::path& path) { return QString::fromStdString(path.string()); }

QString programPath() {
    const QString chosen = qEnvironmentVariable("QUORVEX_BENCH_PROGRAM");
    return chosen.isEmpty() ? QStringLiteral(QUORVEX_PROGRAM_PATH) : chosen;
}

// The clips are kept between runs (synthesising 96 frames of 4608x3072 noise takes minutes on a
// busy machine), in a folder per geometry and length, written under a temporary name first.
struct Clips {
    fs::path root;
    fs::path big;
    fs::path hd;
    bool ready = false;

    Clips() {
        root = fs::temp_directory_path() / ("quorvex_bench_window_" + std::to_string(getpid()));
        fs::create_directories(root);
        const fs::path kept = fs::temp_directory_path() / "quorvex_bench_window_clips";
        big = kept / ("4608x3072x" + std::to_string(kClipFrames)) / "A001_C001_4608.qvxc";
        hd = kept / ("1920x1080x" + std::to_string(kClipFrames)) / "A001_C002_1920.qvxc";
        ready = synth(big, 4608, 3072) && synth(hd, 1920, 1080);
    }
    ~Clips() {
        std::error_code ec;
        if (qEnvironmentVariableIsEmpty("QUORVEX_BENCH_KEEP_HOMES")) fs::remove_all(root, ec);
    }
    static bool synth(const fs::path& out, int width, int height) {
        if (fs::exists(out)) return true;
        fs::create_directories(out.parent_path());
        const fs::path partial = fs::path(out).concat(".part.qvxc");
        const bool made =
            QProcess::execute(QStringLiteral(QUORVEX_QVXC_TOOL_PATH),
                              {QStringLiteral("synth"), qpath(partial), QStringLiteral("--width"),
                               QString::number(width), QStringLiteral("--height"), QString::number(height),
                               QStringLiteral("--frames"), QString::number(kClipFrames), QStringLiteral("--pattern"),
                               QStringLiteral("noise"), QStringLiteral("--force")}) == 0;
        std::error_code ec;
        if (made) fs::rename(partial, out, ec);
        return made && !ec;
    }
};

Clips& clips() {
    static Clips made;
    return made;
}

bool succeeded(quorvex::test::HookedProgram& program, const QString& command) {
    return program.ask(command)[QStringLiteral("ok")].toBool();
}

std::string caseName(const benchmark::State& state) {
    return "clip" + std::to_string(state.range(0)) + "_window" + std::to_string(state.range(1)) + "_reverse" +
           std::to_string(state.range(2)) + "_scope" + std::to_string(state.range(3));
}

void BM_WindowPlayback(benchmark::State& state) {
    Clips& made = clips();
    if (!made.ready) {
        state.SkipWithError("cannot synthesise the clips");
        return;
    }
    const bool big = state.range(0) == 0;
    const fs::path clip = big ? made.big : made.hd;
    const int seconds = std::max(1, qEnvironmentVariableIntValue("QUORVEX_BENCH_PLAY_SECONDS") > 0
                                        ? qEnvironmentVariableIntValue("QUORVEX_BENCH_PLAY_SECONDS")
                                        : 10);
    const QString perfPrefix = qEnvironmentVariable("QUORVEX_BENCH_PERF");
    static int run = 0;
    for (auto _ : state) {
        const fs::path home = made.root / ("home" + std::to_string(run++));
        fs::create_directories(home / "rt");
        quorvex::test::HookedProgram program(home, home / "rt", QStringLiteral("light"), programPath());
        program.setOutputFile(home / "output.txt");
        if (!program.start({qpath(clip)})) {
            state.SkipWithError("the program did not start");
            return;
        }
        const QString name = QString::fromStdString(clip.filename().string());
        const bool opened = program.waitFor(
            [&] {
                const QJsonObject label = program.ask(QStringLiteral("widget timeRangeInfoLabel"));
                return program.ask(QStringLiteral("window"))[QStringLiteral("title")].toString().contains(name) &&
                       label[QStringLiteral("text")].toString().contains(QStringLiteral("Total %1").arg(kClipFrames));
            },
            60000);
        if (!opened) {
            state.SkipWithError("the clip did not open");
            return;
        }
        // Loop the clip: one press of the playback-mode button goes from Single to Loop Clip.
        bool set = succeeded(program, QStringLiteral("click pushButton_playbackMode"));
        if (state.range(1) == 1) set = set && succeeded(program, QStringLiteral("resize 1920 1080"));
        if (state.range(3) < 0)
            set = set && succeeded(program, QStringLiteral("hide scopeWidget"));
        else
            set = set && succeeded(program, QStringLiteral("choose comboBox_scope_mode %1").arg(state.range(3)));
        if (state.range(2) == 1) set = set && succeeded(program, QStringLiteral("click pushButton_reverseClip"));
        if (!set) {
            state.SkipWithError("the hook could not set the case up");
            return;
        }
        QThread::msleep(2000);  // the new size's first pictures, the scopes' first read-back

        auto presented = [&] { return program.ask(QStringLiteral("preview"))[QStringLiteral("presented")].toString().toULongLong(); };
        program.ask(QStringLiteral("phase playing"));
        const unsigned long long before = presented();
        QElapsedTimer timer;
        timer.start();
        succeeded(program, QStringLiteral("click pushButton_playpause"));
        QProcess perf;
        const QString profileName = perfPrefix + QStringLiteral("-%1").arg(QString::fromStdString(caseName(state)));
        if (!perfPrefix.isEmpty()) {
            // After the start-up buffer; QUORVEX_BENCH_PERF_OPTIONS replaces "-g" (for instance
            // "--call-graph dwarf -F 250"); the GUI thread alone when QUORVEX_BENCH_PERF_GUI is set.
            QThread::msleep(1000);
            QStringList args = {QStringLiteral("record"), QStringLiteral("-o"), profileName + QStringLiteral(".data")};
            const QString options = qEnvironmentVariable("QUORVEX_BENCH_PERF_OPTIONS", QStringLiteral("-g"));
            args << options.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            args << (qEnvironmentVariableIsSet("QUORVEX_BENCH_PERF_GUI") ? QStringLiteral("-t") : QStringLiteral("-p"))
                 << QString::number(program.pid()) << QStringLiteral("--") << QStringLiteral("sleep")
                 << QString::number(std::max(1, seconds - 2));
            perf.start(QStringLiteral("perf"), args);
        }
        // QUORVEX_BENCH_GDB_SAMPLES=n: n stacks of the GUI thread by gdb, wall-clock samples of
        // where it is (waits included), appended to <prefix>-<case>-gdb.txt.
        const int gdbSamples = qEnvironmentVariableIntValue("QUORVEX_BENCH_GDB_SAMPLES");
        int gdbTaken = 0;
        // The rate once playing has settled: from a second after the press of Play, past the
        // first start-up buffer (its first frame buffers are fresh memory).
        unsigned long long settledFrom = 0;
        qint64 settledAtNs = -1;
        while (timer.elapsed() < seconds * 1000LL) {
            QThread::msleep(250);
            if (settledAtNs < 0 && timer.elapsed() >= 1000 && seconds > 1) {
                settledFrom = presented();
                settledAtNs = timer.nsecsElapsed();
            }
            if (gdbTaken < gdbSamples && timer.elapsed() > 1500) {
                ++gdbTaken;
                QProcess gdb;
                gdb.setStandardOutputFile(profileName + QStringLiteral("-gdb.txt"), QIODevice::Append);
                gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(program.pid()),
                                                  QStringLiteral("-batch"), QStringLiteral("-ex"),
                                                  QStringLiteral("thread apply 1 bt 40")});
                gdb.waitForFinished(30000);
            }
        }
        const unsigned long long after = presented();
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        program.ask(QStringLiteral("phase paused"));
        succeeded(program, QStringLiteral("click pushButton_playpause"));
        if (!perfPrefix.isEmpty()) perf.waitForFinished(30000);

        qint64 worst = 0;
        int over100 = 0;
        std::string ran;
        for (const QJsonValue& value : program.ask(QStringLiteral("stalls playing"))[QStringLiteral("stalls")].toArray()) {
            const QJsonObject stall = value.toObject();
            const qint64 ms = stall[QStringLiteral("ms")].toInteger();
            if (ms > 100) ++over100;
            if (ms > worst) {
                worst = ms;
                ran = stall[QStringLiteral("ran")].toVariant().toStringList().join(QStringLiteral("; ")).toStdString();
            }
        }
        program.quit();
        state.counters["presented_fps"] = static_cast<double>(after - before) / elapsed;
        if (settledAtNs >= 0)
            state.counters["settled_fps"] =
                static_cast<double>(after - settledFrom) / (elapsed - static_cast<double>(settledAtNs) / 1e9);
        state.counters["stall_max_ms"] = static_cast<double>(worst);
        state.counters["stalls_over_100ms"] = over100;
        if (!ran.empty()) std::fprintf(stderr, "%s longest stall %lld ms: %s\n", caseName(state).c_str(),
                                       static_cast<long long>(worst), ran.c_str());
    }
}

// Scopes off beside each case with them on, so every figure has its baseline from the same run.
BENCHMARK(BM_WindowPlayback)
    ->ArgNames({"clip", "window", "reverse", "scope"})
    ->Args({0, 0, 0, -1})
    ->Args({0, 0, 0, 0})
    ->Args({0, 0, 0, 2})
    ->Args({0, 1, 0, -1})
    ->Args({0, 1, 0, 0})
    ->Args({1, 1, 0, -1})
    ->Args({1, 1, 0, 0})
    ->Args({1, 1, 1, -1})
    ->Args({1, 1, 1, 0})
    ->Args({1, 0, 0, -1})
    ->Args({1, 0, 1, -1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
