// The fuzz targets whose parsers read files, run by their corpus programs (the entry point a
// libFuzzer build runs, over given files) as a user's fuzzing session runs them: with the user's
// own home, several at once. They log nowhere (no log file in the home, no "[logger]" lines) and
// leave nothing in the temporary folder or in shared memory, after a finished run and after one
// stopped by Ctrl-C, SIGTERM, SIGKILL or a crash. Without a scratch folder, or with no room in it
// for an input, they stop and write nowhere else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process/own_mount_namespace.h"
#include "tests/support/process/preloaded_library.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using quorvex::test::OwnMountProbe;
using quorvex::test::preloadLibrary;
using quorvex::test::probeOwnMountNamespace;
using quorvex::test::readFileBytes;
using quorvex::test::TempDir;

// In a sanitizer build a crash is caught: AddressSanitizer reports it and ends the process with
// an exit code of its own. GCC says so with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCrashesAreCaught = true;
#elif defined(__has_feature)
constexpr bool kCrashesAreCaught = __has_feature(address_sanitizer);
#else
constexpr bool kCrashesAreCaught = false;
#endif

constexpr const char* kTargets[] = {"clip_library_file", "qvxc_clip", "dng_tiff_reader", "presets_file"};

QString qpath(const fs::path& path) { return QString::fromStdString(path.string()); }

fs::path corpusOf(const std::string& target) { return fs::path(QUORVEX_FUZZ_CORPUS_DIR) / target; }

// Everything under root, folders too.
std::vector<fs::path> entriesUnder(const fs::path& root) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) found.push_back(it->path());
    return found;
}

// Where a target's process with this id could keep its scratch.
std::vector<fs::path> scratchPlaces(const fs::path& temp, qint64 pid) {
    const std::string name = "quorvex-fuzz-" + std::to_string(pid);
    return {fs::path("/dev/shm") / name, temp / name};
}

bool anyExists(const std::vector<fs::path>& places) {
    for (const fs::path& place : places)
        if (fs::exists(place)) return true;
    return false;
}

// Polls until nothing of the places exists; false after timeoutMs. The scratch of a process that
// ended at once may go a moment after it.
bool goneWithin(const std::vector<fs::path>& places, int timeoutMs = 5000) {
    for (int waited = 0; anyExists(places); waited += 20) {
        if (waited >= timeoutMs) return false;
        QThread::msleep(20);
    }
    return true;
}

// Writes bytes into a FIFO once the program opens it to read; false when it ends or has not opened
// it within ten seconds.
bool feed(const fs::path& fifo, const std::string& bytes, QProcess& program) {
    int fd = -1;
    for (int waited = 0; fd < 0; waited += 10) {
        fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails with ENXIO until a reader
        if (fd >= 0) break;
        if (errno != ENXIO || waited >= 10000 || program.state() != QProcess::Running) return false;
        QThread::msleep(10);
    }
    ::fcntl(fd, F_SETFL, 0);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    return written == bytes.size();
}

class FuzzScratch : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home());
        fs::create_directories(temp());
    }

    fs::path home() const { return dir_ / "home"; }
    fs::path temp() const { return dir_ / "tmp"; }

    // A user's session: the home and temporary folder of the test, no log file named.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QUORVEX_LOG_FILE", "QUORVEX_LOG_LEVEL", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), qpath(home()));
        env.insert(QStringLiteral("TMPDIR"), qpath(temp()));
        return env;
    }

    std::unique_ptr<QProcess> start(const std::string& target, const QStringList& inputs) const {
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment());
        program->setWorkingDirectory(qpath(dir_.path()));
        program->start(QString::fromStdString(std::string(QUORVEX_FUZZ_PROGRAM_DIR "/") + target + "_fuzz_corpus"), inputs);
        return program;
    }

    void expectHomeAndTempEmpty() const {
        for (const fs::path& left : entriesUnder(home())) ADD_FAILURE() << "left in the home: " << left;
        for (const fs::path& left : entriesUnder(temp())) ADD_FAILURE() << "left in the temporary folder: " << left;
    }

    TempDir dir_;
};

// Every target over its whole corpus, all at the same time, twice each.
TEST_F(FuzzScratch, CorpusRunsLogNowhereAndLeaveNothing) {
    struct Run {
        std::string target;
        std::unique_ptr<QProcess> program;
        qint64 pid = 0;
    };
    std::vector<Run> runs;
    for (int round = 0; round < 2; ++round) {
        for (const char* target : kTargets) {
            Run run{target, start(target, {qpath(corpusOf(target))})};
            ASSERT_TRUE(run.program->waitForStarted(10000)) << target;
            run.pid = run.program->processId();
            runs.push_back(std::move(run));
        }
    }
    for (Run& run : runs) {
        SCOPED_TRACE(run.target);
        ASSERT_TRUE(run.program->waitForFinished(120000));
        EXPECT_EQ(run.program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.program->exitCode(), 0) << run.program->readAllStandardError().toStdString();
        const QByteArray err = run.program->readAllStandardError();
        EXPECT_FALSE(err.contains("[logger]")) << err.toStdString();
        EXPECT_TRUE(goneWithin(scratchPlaces(temp(), run.pid))) << "its scratch folder is left";
    }
    expectHomeAndTempEmpty();
}

// A target stopped while it waits for an input (a FIFO no one writes), after it has run one: its
// scratch goes with it, however it ended.
TEST_F(FuzzScratch, AStoppedRunLeavesNothing) {
    const fs::path fifo = dir_ / "waiting";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        int signal;
    } ends[] = {{"Ctrl-C", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}, {"a crash", SIGSEGV}};
    for (const char* target : kTargets) {
        fs::path seed;
        for (const auto& entry : fs::directory_iterator(corpusOf(target)))
            if (entry.is_regular_file() && (seed.empty() || entry.path() < seed)) seed = entry.path();
        for (const auto& end : ends) {
            SCOPED_TRACE(std::string(target) + ", " + end.name);
            const std::unique_ptr<QProcess> program = start(target, {qpath(seed), qpath(fifo)});
            ASSERT_TRUE(program->waitForStarted(10000));
            const qint64 pid = program->processId();
            const std::vector<fs::path> places = scratchPlaces(temp(), pid);
            for (int waited = 0; !anyExists(places) && waited < 10000; waited += 10) QThread::msleep(10);
            ASSERT_TRUE(anyExists(places)) << "the target made no scratch folder";
            ASSERT_EQ(::kill(static_cast<pid_t>(pid), end.signal), 0);
            ASSERT_TRUE(program->waitForFinished(10000));
            if (end.signal == SIGSEGV && kCrashesAreCaught) {
                EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
                EXPECT_NE(program->exitCode(), 0);
                EXPECT_TRUE(program->readAllStandardError().contains("ERROR: AddressSanitizer: SEGV"));
            } else {
                EXPECT_NE(program->exitStatus(), QProcess::NormalExit);
            }
            EXPECT_TRUE(goneWithin(places)) << "its scratch folder is left";
        }
    }
    expectHomeAndTempEmpty();
}

// The processes whose parent is pid (read from /proc).
std::vector<pid_t> childrenOf(qint64 pid) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(it->path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("PPid:", 0) == 0) {
                if (std::stoll(line.substr(5)) == pid) children.push_back(static_cast<pid_t>(std::stoll(name)));
                break;
            }
        }
    }
    return children;
}

// The first seed of a target's corpus.
fs::path firstSeedOf(const std::string& target) {
    fs::path seed;
    for (const auto& entry : fs::directory_iterator(corpusOf(target)))
        if (entry.is_regular_file() && (seed.empty() || entry.path() < seed)) seed = entry.path();
    return seed;
}

// A target killed together with the process that would remove its folder (a broad "pkill -9 -f
// fuzz_" matches both: that process is a fork of the target) leaves its folder until the next
// targets start: two at once, each of which removes the folders of targets no longer running.
// The folder of a target still running is never taken.
TEST_F(FuzzScratch, AFolderLeftByAKillTakesTheNextTargetsToGo) {
    const fs::path fifo = dir_ / "waiting";
    const fs::path stillFifo = dir_ / "still-waiting";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(stillFifo.c_str(), 0600), 0);
    const std::string target = "qvxc_clip";
    auto startWaiting = [&](const fs::path& waitOn) {
        std::unique_ptr<QProcess> program = start(target, {qpath(firstSeedOf(target)), qpath(waitOn)});
        EXPECT_TRUE(program->waitForStarted(10000));
        const std::vector<fs::path> places = scratchPlaces(temp(), program->processId());
        for (int waited = 0; !anyExists(places) && waited < 10000; waited += 10) QThread::msleep(10);
        EXPECT_TRUE(anyExists(places)) << "the target made no scratch folder";
        return std::make_pair(std::move(program), places);
    };
    auto [killed, killedPlaces] = startWaiting(fifo);
    auto [running, runningPlaces] = startWaiting(stillFifo);
    ASSERT_FALSE(HasFailure());

    // The remover first: killed, it can no longer act once the target has gone. (Any target that
    // starts meanwhile, as one of a test running beside this one, may remove the folder already.)
    const std::vector<pid_t> removers = childrenOf(killed->processId());
    ASSERT_FALSE(removers.empty()) << "no process to remove the folder";
    for (const pid_t remover : removers) ASSERT_EQ(::kill(remover, SIGKILL), 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(killed->processId()), SIGKILL), 0);
    ASSERT_TRUE(killed->waitForFinished(10000));

    std::vector<std::unique_ptr<QProcess>> next;
    for (const char* other : {"presets_file", "dng_tiff_reader"}) next.push_back(start(other, {qpath(firstSeedOf(other))}));
    for (const auto& program : next) {
        ASSERT_TRUE(program->waitForFinished(60000));
        EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
    }
    EXPECT_FALSE(anyExists(killedPlaces)) << "the folder of the killed target is left";
    EXPECT_TRUE(anyExists(runningPlaces)) << "the folder of a running target was taken";

    ASSERT_EQ(::kill(static_cast<pid_t>(running->processId()), SIGTERM), 0);
    ASSERT_TRUE(running->waitForFinished(10000));
    EXPECT_TRUE(goneWithin(runningPlaces)) << "its scratch folder is left";
    expectHomeAndTempEmpty();
}

// Process ids wrap: a target may be given the id of a killed target whose folder is still there,
// marked as a target's own and locked by nobody. That folder goes like any other left behind, and
// the target runs. The shell that leaves it under its own id becomes the target.
TEST_F(FuzzScratch, AFolderLeftUnderTheTargetsOwnIdGoesAndTheTargetRuns) {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : temp();
    static const QString leaveThenRun = QStringLiteral(
        "left=\"$1/quorvex-fuzz-$$\"; shift\n"
        "mkdir \"$left\" && : >\"$left/.quorvex-fuzz-scratch\" && : >\"$left/input\" || exit 100\n"
        "exec \"$@\"\n");
    for (const char* target : kTargets) {
        SCOPED_TRACE(target);
        QProcess program;
        program.setProcessEnvironment(environment());
        program.setWorkingDirectory(qpath(dir_.path()));
        program.start(QStringLiteral("sh"),
                      {QStringLiteral("-c"), leaveThenRun, QStringLiteral("sh"), qpath(base),
                       QString::fromStdString(std::string(QUORVEX_FUZZ_PROGRAM_DIR "/") + target + "_fuzz_corpus"),
                       qpath(firstSeedOf(target))});
        ASSERT_TRUE(program.waitForStarted(10000));
        const std::vector<fs::path> places = scratchPlaces(temp(), program.processId());
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_TRUE(goneWithin(places)) << "the folder under its id is left";
    }
    expectHomeAndTempEmpty();
}

// A target whose scratch folder cannot be made (shared memory full, or its name taken) stops at
// its first input with one line saying why and a nonzero exit code. It touches nothing else: not
// the user's files in the current folder, where its files would land without a folder, nor what
// stands at its folder's name. The first input is a FIFO, so the name can be taken once the
// process id is known and before the target asks for its folder.
TEST_F(FuzzScratch, NoScratchFolderStopsTheTargetAndTouchesNothing) {
    enum class Taken { No, ByAFile, ByAFolder, ByALinkToTheCurrentFolder };
    const struct {
        const char* name;
        Taken taken;
        const char* reason;
    } cases[] = {
        {"shared memory full", Taken::No, "No space left on device"},
        {"the name taken by a file", Taken::ByAFile, "File exists"},
        {"the name taken by a folder", Taken::ByAFolder, "File exists"},
        {"the name taken by a link to the current folder", Taken::ByALinkToTheCurrentFolder, "File exists"},
    };
    // What a user keeps in the folder a fuzzing session runs from, under the names the targets use.
    const std::vector<std::pair<std::string, std::string>> userFiles = {
        {"presets/mine.txt", "my presets"}, {"clip.qvxc", "my clip"},       {"frame.dng", "my frame"},
        {"library/mine.txt", "my library"}, {"library-clip.qvxc", "my clip"}};
    struct Left {
        std::string what;
        fs::path currentFolder;
        fs::path taken;  // empty when nothing stood at the name
        Taken kind;
    };
    std::vector<Left> runs;
    // The names the test took are its own, removed however it ends.
    struct TakenNames {
        std::vector<fs::path> paths;
        void removeAll() {
            for (const fs::path& path : paths) {
                std::error_code ignored;
                fs::remove_all(path, ignored);
            }
            paths.clear();
        }
        ~TakenNames() { removeAll(); }
    } takenNames;
    for (const char* target : kTargets) {
        fs::path seed;
        for (const auto& entry : fs::directory_iterator(corpusOf(target)))
            if (entry.is_regular_file() && (seed.empty() || entry.path() < seed)) seed = entry.path();
        for (const auto& c : cases) {
            const std::string what = std::string(target) + ", " + c.name;
            SCOPED_TRACE(what);
            const fs::path current = dir_ / ("current-" + std::to_string(runs.size()));
            for (const auto& [name, bytes] : userFiles) {
                fs::create_directories((current / name).parent_path());
                std::ofstream(current / name) << bytes;
            }
            const fs::path fifo = current.string() + "-input";
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

            QProcessEnvironment env = environment();
            if (c.taken == Taken::No) {
                preloadLibrary(env, QStringLiteral(QUORVEX_FAULT_PRELOAD));
                env.insert(QStringLiteral("QUORVEX_FAULT_MKDIR"), QString::number(ENOSPC) + ":/quorvex-fuzz-");
            }
            QProcess program;
            program.setProcessEnvironment(env);
            program.setWorkingDirectory(qpath(current));
            program.start(QString::fromStdString(std::string(QUORVEX_FUZZ_PROGRAM_DIR "/") + target + "_fuzz_corpus"),
                          {qpath(fifo)});
            ASSERT_TRUE(program.waitForStarted(10000));
            fs::path taken;
            if (c.taken != Taken::No) {
                const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : temp();
                taken = base / ("quorvex-fuzz-" + std::to_string(program.processId()));
                takenNames.paths.push_back(taken);
                if (c.taken == Taken::ByAFile) {
                    std::ofstream(taken) << "theirs";
                } else if (c.taken == Taken::ByAFolder) {
                    fs::create_directory(taken);
                    std::ofstream(taken / "theirs.txt") << "theirs";
                } else {
                    fs::create_directory_symlink(current, taken);
                }
            }
            ASSERT_TRUE(feed(fifo, readFileBytes(seed), program)) << program.readAllStandardError().toStdString();
            ASSERT_TRUE(program.waitForFinished(30000));
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_NE(program.exitCode(), 0);
            const QString err = QString::fromLocal8Bit(program.readAllStandardError());
            EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("cannot make the scratch folder"))) << err.toStdString();
            EXPECT_TRUE(err.contains(QLatin1String(c.reason))) << err.toStdString();
            fs::remove(fifo);
            runs.push_back({what, current, taken, c.taken});
        }
    }
    // What removes a folder after its process has gone acts a moment later.
    QThread::msleep(500);
    for (const Left& run : runs) {
        SCOPED_TRACE(run.what);
        size_t entries = 0;
        for (const auto& [name, bytes] : userFiles) {
            EXPECT_EQ(readFileBytes(run.currentFolder / name), bytes) << name;
            entries += 1 + (fs::path(name).has_parent_path() ? 1 : 0);
        }
        EXPECT_EQ(entriesUnder(run.currentFolder).size(), entries) << "the current folder gained files";
        if (run.kind == Taken::ByAFile) {
            EXPECT_EQ(readFileBytes(run.taken), "theirs");
        } else if (run.kind == Taken::ByAFolder) {
            EXPECT_EQ(readFileBytes(run.taken / "theirs.txt"), "theirs");
        } else if (run.kind == Taken::ByALinkToTheCurrentFolder) {
            EXPECT_TRUE(fs::is_symlink(run.taken));
        }
    }
    takenNames.removeAll();
    expectHomeAndTempEmpty();
}

// Starts the program with a tmpfs of 64 KiB of its own on /dev/shm (in a mount namespace of its
// own), filled up to roomKiB: a folder can still be made there, a file's bytes
// only up to that room. After the program has ended the script waits for its scratch folder to go
// and names on standard output what is left of it. The program's exit code is the script's.
std::unique_ptr<QProcess> startOnFullSharedMemory(const QProcessEnvironment& env, const fs::path& currentFolder,
                                                  int roomKiB, const QString& program, const QStringList& args) {
    static const QString script = QStringLiteral(
        "mount -t tmpfs -o size=64k quorvex-full /dev/shm || exit 100\n"
        "cat /dev/zero >/dev/shm/filler 2>/dev/null\n"
        "[ \"$1\" = 0 ] || truncate -s -\"$1\"K /dev/shm/filler || exit 100\n"
        "shift\n"
        "\"$@\"\n"
        "status=$?\n"
        "waited=0\n"
        "while ls -d /dev/shm/quorvex-fuzz-* >/dev/null 2>&1 && [ $waited -lt 250 ]; do\n"
        "    sleep 0.02; waited=$((waited + 1))\n"
        "done\n"
        "ls -d /dev/shm/quorvex-fuzz-* 2>/dev/null\n"
        "exit $status\n");
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(qpath(currentFolder));
    process->start(QStringLiteral("unshare"), QStringList{QStringLiteral("-m"), QStringLiteral("--propagation"),
                                                          QStringLiteral("private"), QStringLiteral("sh"),
                                                          QStringLiteral("-c"), script, QStringLiteral("sh"),
                                                          QString::number(roomKiB), program} +
                                                  args);
    return process;
}

// A target whose input cannot be written into its scratch folder, shared memory being full by
// bytes (all of it, or all but less than the input, so the write stops partway), stops at that
// input with its line saying why and exit code 1, as without a folder: no finding reported,
// nothing written into the current folder, nothing left in shared memory.
TEST_F(FuzzScratch, AFullSharedMemoryStopsTheTargetAndTouchesNothing) {
    {
        const OwnMountProbe probe = probeOwnMountNamespace({QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                            QStringLiteral("-o"), QStringLiteral("size=64k"),
                                                            QStringLiteral("quorvex-full"), QStringLiteral("/dev/shm")});
        // Only a refusal is a reason to skip: unprivileged, or without the capability.
        if (probe.refused) {
            GTEST_SKIP() << "not permitted to mount a tmpfs of its own on /dev/shm (needs root): " << probe.why;
        }
        if (!probe.works) FAIL() << "cannot mount a tmpfs of its own on /dev/shm: " << probe.why;
    }
    const struct {
        const char* name;
        int roomKiB;
    } fills[] = {{"shared memory full", 0}, {"room for part of the input", 8}};
    // The corpus programs and, in a build with them, the libFuzzer programs.
    struct Kind {
        std::string directory;
        std::string prefix;
        std::string suffix;
    };
    std::vector<Kind> kinds = {{QUORVEX_FUZZ_PROGRAM_DIR, "", "_fuzz_corpus"}};
#ifdef QUORVEX_FUZZ_TARGET_DIR
    kinds.push_back({QUORVEX_FUZZ_TARGET_DIR, "fuzz_", ""});
#endif
    int run = 0;
    for (const char* target : kTargets) {
        fs::path seed;
        for (const auto& entry : fs::directory_iterator(corpusOf(target)))
            if (entry.is_regular_file() && (seed.empty() || entry.path() < seed)) seed = entry.path();
        // A corpus of one seed, lengthened past the room left (and within every target's -max_len).
        std::string bytes = readFileBytes(seed);
        bytes.resize(std::max<size_t>(bytes.size(), 16 * 1024), '\0');
        const fs::path corpus = dir_ / (std::string(target) + "-corpus");
        fs::create_directories(corpus);
        std::ofstream(corpus / "input", std::ios::binary) << bytes;
        for (const Kind& kind : kinds) {
            const std::string name = kind.prefix + target + kind.suffix;
            const bool libFuzzer = !kind.prefix.empty();
            // libFuzzer keeps a finding only in a fuzzing session, not in a run of given files.
            const QStringList args =
                libFuzzer ? QStringList{QStringLiteral("-runs=0"), qpath(corpus)} : QStringList{qpath(corpus)};
            for (const auto& fill : fills) {
                SCOPED_TRACE(name + ", " + fill.name);
                const fs::path current = dir_ / ("current-" + std::to_string(run++));
                fs::create_directories(current);
                const std::unique_ptr<QProcess> program =
                    startOnFullSharedMemory(environment(), current, fill.roomKiB,
                                            QString::fromStdString(kind.directory + "/" + name), args);
                ASSERT_TRUE(program->waitForFinished(60000));
                const std::string out = program->readAllStandardOutput().toStdString();
                const std::string err = program->readAllStandardError().toStdString();
                EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(program->exitCode(), 1);
                EXPECT_THAT(err, AllOf(HasSubstr(name + ": cannot write the scratch file /dev/shm/quorvex-fuzz-"),
                                       HasSubstr(": No space left on device\n"), Not(HasSubstr("deadly signal"))));
                // libFuzzer adds lines of its own.
                if (!libFuzzer) {
                    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
                }
                EXPECT_THAT(out, Not(HasSubstr("quorvex-fuzz-"))) << "left in shared memory";
                for (const fs::path& left : entriesUnder(current)) ADD_FAILURE() << "written into the current folder: " << left;
            }
        }
    }
    expectHomeAndTempEmpty();
}

}  // namespace
