// Two DNG exports of one clip into one folder at the same moment, through the real program: both
// runs succeed and each keeps its whole sequence in a folder of its own; neither writes into nor
// removes the other's. A preloaded library makes each pair meet as runs started in the same
// millisecond do (the same time-stamped name, the first folder made together), every time.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/main/program_runner.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvex::test;

constexpr uint32_t kFrames = 3;
constexpr int kPairs = 20;
constexpr int kPairsAtOnce = 4;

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
                QProcessEnvironment env = programEnvironment(logs);
                env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUORVEX_LOCKSTEP_PRELOAD));
                // A sanitizer runtime wants to be first; the preloaded library does not use it.
                const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
                env.insert(QStringLiteral("ASAN_OPTIONS"),
                           (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                               QStringLiteral("verify_asan_link_order=0"));
                env.insert(QStringLiteral("QUORVEX_LOCKSTEP_CLOCK_NS"), now);
                env.insert(QStringLiteral("QUORVEX_LOCKSTEP_ROOT"), qpath(out));
                env.insert(QStringLiteral("QUORVEX_LOCKSTEP_BARRIER"), qpath(barrier));
                env.insert(QStringLiteral("QUORVEX_LOCKSTEP_PARTIES"), QStringLiteral("2"));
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
        for (auto& run : runs) {
            ASSERT_TRUE(run->waitForStarted(10000));
            ASSERT_TRUE(run->waitForFinished(120000));
            EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
        }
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

}  // namespace
