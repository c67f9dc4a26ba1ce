// Exports of one clip into one folder at the same moment, through the real program: every run
// succeeds and keeps its whole output under a name of its own; none writes into, removes or
// renames over another's. A preloaded library makes the runs meet as runs started in the same
// millisecond do (the same time-stamped name; a DNG pair makes its first folder together, video
// and clip runs give their files the final name together), every time.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/core/encoder/video_readback.h"
#include "tests/main/program_runner.h"
#include "tests/support/clip_synth.h"
#include "tests/support/process/preloaded_library.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvex::test;

constexpr uint32_t kFrames = 3;
constexpr int kPairs = 20;
constexpr int kPairsAtOnce = 4;

// The program with the preloaded library; the runs that share `barrier` (and the frozen clock)
// meet at the point the test asks for.
QProcessEnvironment lockstepEnvironment(const fs::path& logs, const QString& now, const fs::path& out,
                                        const char* barrierVariable, const fs::path& barrier, int parties) {
    QProcessEnvironment env = programEnvironment(logs);
    preloadLibrary(env, QStringLiteral(QUORVEX_LOCKSTEP_PRELOAD));
    env.insert(QStringLiteral("QUORVEX_LOCKSTEP_CLOCK_NS"), now);
    env.insert(QStringLiteral("QUORVEX_LOCKSTEP_ROOT"), qpath(out));
    env.insert(QString::fromLatin1(barrierVariable), qpath(barrier));
    env.insert(QStringLiteral("QUORVEX_LOCKSTEP_PARTIES"), QString::number(parties));
    return env;
}

// Waits for every run; each must end by itself with exit code 0.
void expectEveryRunSucceeds(const std::vector<std::unique_ptr<QProcess>>& runs) {
    for (const auto& run : runs) {
        ASSERT_TRUE(run->waitForStarted(10000));
        ASSERT_TRUE(run->waitForFinished(120000));
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
    }
}

TEST(HeadlessConcurrentRuns, BothRunsOfEveryPairKeepTheirWholeSequence) {
    TempDir dir;
    const fs::path clip = dir / "shot.qvxc";
    ASSERT_EQ(writeSyntheticClip(clip, 32, 16, kFrames).size(), kFrames);
    const QString now = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000000LL);

    // A few pairs at a time, each pair with a folder and a meeting point of its own.
    for (int first = 0; first < kPairs && !::testing::Test::HasFailure(); first += kPairsAtOnce) {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int pair = first; pair < first + kPairsAtOnce; ++pair) {
            const fs::path out = dir / ("out" + std::to_string(pair));
            const fs::path barrier = dir / ("barrier" + std::to_string(pair));
            fs::create_directories(out);
            fs::create_directories(barrier);
            for (int i = 0; i < 2; ++i) {
                const fs::path logs = dir / ("logs" + std::to_string(pair) + "-" + std::to_string(i));
                fs::create_directories(logs);
                QProcessEnvironment env =
                    lockstepEnvironment(logs, now, out, "QUORVEX_LOCKSTEP_BARRIER", barrier, 2);
                env.insert(QStringLiteral("QUORVEX_DNG_VADO_PREVIEW"), QStringLiteral("0"));  // quicker; no GL
                auto run = std::make_unique<QProcess>();
                run->setProcessEnvironment(env);
                run->start(QStringLiteral(QUORVEX_PROGRAM_PATH),
                           {QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(clip),
                            QStringLiteral("--out"), qpath(out), QStringLiteral("--format"),
                            QString::fromLatin1(pair % 2 == 0 ? "dng" : "dng-standard")});
                runs.push_back(std::move(run));
            }
        }
        expectEveryRunSucceeds(runs);
        // Two folders a pair, each with the whole sequence and its manifest, and nothing else.
        for (int pair = first; pair < first + kPairsAtOnce; ++pair) {
            SCOPED_TRACE("pair " + std::to_string(pair));
            int folders = 0;
            for (const auto& entry : fs::directory_iterator(dir / ("out" + std::to_string(pair)))) {
                ASSERT_TRUE(entry.is_directory()) << entry.path();
                ++folders;
                size_t dngs = 0, others = 0;
                for (const auto& file : fs::directory_iterator(entry.path())) {
                    if (file.path().extension() == ".DNG") ++dngs;
                    else if (file.path().filename() != "manifest.txt") ++others;
                }
                EXPECT_EQ(dngs, kFrames) << entry.path();
                EXPECT_TRUE(fs::exists(entry.path() / "manifest.txt")) << entry.path();
                EXPECT_EQ(others, 0u) << entry.path();
            }
            EXPECT_EQ(folders, 2);
        }
    }
}

struct FileRunsCase {
    const char* format;
    int runs;
    const char* outputName;  // empty: the name derived from the clip
};

void PrintTo(const FileRunsCase& c, std::ostream* os) {
    *os << c.runs << " runs of " << c.format << (*c.outputName != '\0' ? " named " : "") << c.outputName;
}

class ConcurrentFileRuns : public ::testing::TestWithParam<FileRunsCase> {};

// Runs that encode (or copy) at once and give their files the same final name together: the
// first takes the name, each other moves to the next free "_g<n>" name; every run exits 0 and
// every file is whole.
TEST_P(ConcurrentFileRuns, EveryRunKeepsItsWholeFileUnderANameOfItsOwn) {
    const FileRunsCase& c = GetParam();
    TempDir dir;
    const fs::path clip = dir / "shot.qvxc";
    ASSERT_EQ(writeSyntheticClip(clip, 64, 32, kFrames).size(), kFrames);
    const fs::path out = dir / "out";
    const fs::path barrier = dir / "barrier";
    fs::create_directories(out);
    fs::create_directories(barrier);
    const QString now = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000000LL);
    QStringList args = {QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(clip),
                        QStringLiteral("--out"), qpath(out), QStringLiteral("--format"),
                        QString::fromLatin1(c.format)};
    if (*c.outputName != '\0') args << QStringLiteral("--output-name") << QString::fromLatin1(c.outputName);

    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < c.runs; ++i) {
        const fs::path logs = dir / ("logs" + std::to_string(i));
        fs::create_directories(logs);
        auto run = std::make_unique<QProcess>();
        run->setProcessEnvironment(
            lockstepEnvironment(logs, now, out, "QUORVEX_LOCKSTEP_RENAME_BARRIER", barrier, c.runs));
        run->start(QStringLiteral(QUORVEX_PROGRAM_PATH), args);
        runs.push_back(std::move(run));
    }
    expectEveryRunSucceeds(runs);

    std::vector<std::string> names;
    const std::string source = readFileBytes(clip);
    for (const auto& entry : fs::directory_iterator(out)) {
        SCOPED_TRACE(entry.path().string());
        ASSERT_TRUE(entry.is_regular_file());
        names.push_back(entry.path().stem().string());
        if (std::string(c.format) == "qvxc") {
            EXPECT_TRUE(readFileBytes(entry.path()) == source) << "not the whole clip";
        } else {
            const VideoInfo info = ReadVideoInfo(entry.path().string());
            ASSERT_TRUE(info.opened);
            EXPECT_EQ(info.packets, static_cast<int>(kFrames));
        }
    }
    ASSERT_EQ(names.size(), static_cast<size_t>(c.runs));
    std::sort(names.begin(), names.end());
    for (int i = 1; i < c.runs; ++i) EXPECT_EQ(names[static_cast<size_t>(i)], names[0] + "_g" + std::to_string(i + 1));
}

INSTANTIATE_TEST_SUITE_P(Formats, ConcurrentFileRuns,
                         ::testing::Values(FileRunsCase{"h264", 3, ""}, FileRunsCase{"prores-hq", 3, "take"},
                                           FileRunsCase{"qvxc", 2, ""}),
                         [](const ::testing::TestParamInfo<FileRunsCase>& info) {
                             std::string name = info.param.format;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name + (*info.param.outputName != '\0' ? "Named" : "");
                         });

}  // namespace
