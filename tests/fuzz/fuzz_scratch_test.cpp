// The fuzz targets whose parsers read files, run by their corpus programs (the entry point a
// libFuzzer build runs, over given files) as a user's fuzzing session runs them: with the user's
// own home, several at once. They log nowhere (no log file in the home, no "[logger]" lines) and
// leave nothing in the temporary folder or in shared memory, after a finished run and after one
// stopped by Ctrl-C, SIGTERM, SIGKILL or a crash.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quorvex::test::TempDir;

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
            EXPECT_NE(program->exitStatus(), QProcess::NormalExit);
            EXPECT_TRUE(goneWithin(places)) << "its scratch folder is left";
        }
    }
    expectHomeAndTempEmpty();
}

}  // namespace
