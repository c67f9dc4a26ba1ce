// The headless runners in process: format aliases, job building and its clamps, preparation
// errors, a run that ends early, render statistics and their JSON text, percentiles.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <string>
#include <vector>

#include "app/headless/headless_export_runner.h"
#include "app/headless/headless_render_validation.h"
#include "app/headless/render_statistics.h"
#include "app/manager/export_manager.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

using quorvex::app::HeadlessExportOptions;
using quorvex::app::HeadlessExportRunner;
using quorvex::test::TempDir;

// Fills option sets in memory, hands them to the headless export runner and compares the jobs,
// error texts and exit code that come back with fixed expectations. Jobs are made either one at a
// time with buildExportItem or as a list with prepare; the run that ends early goes on from
// prepare to start inside an event loop. Options are complete before a runner is constructed from
// them, so a test that changes a setting makes a new runner. The statistics and percentile tests
// need no clip: small arrays go in, exact JSON text or numbers come out.
TEST(HeadlessExportFormats, EveryAliasSelectsItsRow) {
    // Rows are format indices, and -1 means the text names no format. Case and surrounding spaces
    // do not matter, so "  PRORES_4444_XQ " gives 10, but separators do: "prores-4444-xq" and
    // "prores_hq" are near misses and give -1, as does the empty text.
    const struct {
        const char* text;
        int row;
    } cases[] = {
        {"dng", 0}, {"dng-sequence", 0}, {"dng-legacy", 0}, {"mp4", 1}, {"h264", 1}, {"h.264", 1},
        {"h265", 2}, {"h.265", 2}, {"hevc", 2}, {"prores-hq", 3}, {"prores_422_hq", 3}, {"prores-lt", 4},
        {"prores_422_lt", 4}, {"dng-standard", 5}, {"standard-dng", 5}, {"qvxc", 6}, {"qvxc-clip", 6},
        {"qvxc_clip", 6}, {"prores-proxy", 7}, {"prores_422_proxy", 7}, {"prores", 8}, {"prores-422", 8},
        {"prores_422", 8}, {"prores-4444", 9}, {"prores_4444", 9}, {"prores-4444xq", 10},
        {"prores_4444_xq", 10}, {"h264-mov", 11}, {"h.264-mov", 11}, {"h265-mov", 12}, {"h.265-mov", 12},
        {"hevc-mov", 12}, {"  PRORES_4444_XQ ", 10}, {"prores-4444-xq", -1}, {"prores_hq", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeadlessExportRunner::codecIndexFromFormat(QString::fromLatin1(c.text)), c.row) << c.text;
    }
}

// Gives each test a folder of its own with one clip of 100 frames, and options that prepare
// accepts as they stand. A test then changes only the settings it is about.
class HeadlessExportJobs : public ::testing::Test {
protected:
    void SetUp() override {
        clip_ = (dir_ / "clip.qvxc").string();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its clip.
        ASSERT_FALSE(quorvex::test::writeSyntheticClip(clip_, 16, 8, 100).empty());
        options_.inputs = {clip_};
        options_.outputPath = dir_.path().string();
    }

    TempDir dir_;
    std::string clip_;
    HeadlessExportOptions options_;
};

TEST_F(HeadlessExportJobs, RangeAndSettingClamps) {
    // An end past the last frame means "to the end"; a start past the last frame or after the
    // end is refused with the clip's frame count.
    const struct {
        // Both ends are inclusive, so the last of 100 frames is 99. In the second row a start of
        // -4 rises to 0 and an end of -1 stands for the last frame, giving 0-99. The wanted range
        // of a refused row is never compared; its zeros only fill the table.
        int start, end, wantStart, wantEnd;
        const char* refusal;
    } ranges[] = {{50, 500, 50, 99, nullptr},
                  {-4, -1, 0, 99, nullptr},
                  {50, 10, 0, 0, "--range-start 50 is after --range-end 10 (100 frames: 0-99)"},
                  {200, 300, 0, 0, "--range-start 200 is past the last frame (100 frames: 0-99)"}};
    for (const auto& r : ranges) {
        options_.rangeStart = r.start;
        options_.rangeEnd = r.end;
        HeadlessExportRunner runner(options_);
        ExportItem item;
        QString error;
        const bool built = runner.buildExportItem(clip_, item, error);
        // After a refusal only the message counts; the item is not looked at.
        if (r.refusal != nullptr) {
            EXPECT_FALSE(built);
            EXPECT_EQ(error, QString::fromLatin1(r.refusal));
            continue;
        }
        ASSERT_TRUE(built) << error.toStdString();
        EXPECT_EQ(item.range.start, r.wantStart);
        EXPECT_EQ(item.range.end, r.wantEnd);
        EXPECT_EQ(item.frameCount, 100);
        EXPECT_EQ(item.sourceWidth, 16);
    }
    // The loop leaves the refused range 200-300 in the shared options. Without going back to the
    // whole clip, both builds below would fail before any setting could be checked.
    options_.rangeStart = 0;
    options_.rangeEnd = -1;
    options_.speed = 0.5;
    options_.anamorphicFactor = 3.0;
    options_.quality = 7;
    options_.whiteBalance = 3200;  // without --wb it does not count
    options_.profile = " High ";
    {
        HeadlessExportRunner runner(options_);
        ExportItem item;
        QString error;
        ASSERT_TRUE(runner.buildExportItem(clip_, item, error));
        // The limits seen from below and above: a speed of 0.5 rises to 1 here and 20 falls to 16
        // further down; a squeeze of 3.0 falls to 2.5; a quality of 7 becomes 3 and -5 becomes -1.
        // The profile is trimmed and put in lower case.
        EXPECT_FLOAT_EQ(item.uiParams.playbackSpeedFactor, 1.0f);
        EXPECT_FLOAT_EQ(item.uiParams.anamorphicSqueezeFactor, 2.5f);
        EXPECT_EQ(item.quality, 3);
        EXPECT_EQ(item.uiParams.nWB, 6500);
        EXPECT_EQ(item.profile, "high");
    }
    options_.speed = 20;
    options_.quality = -5;
    // With the flag set, the same 3200 that was passed over above now reaches the job in place of
    // 6500.
    options_.whiteBalanceSet = true;
    HeadlessExportRunner runner(options_);
    ExportItem item;
    QString error;
    ASSERT_TRUE(runner.buildExportItem(clip_, item, error));
    EXPECT_FLOAT_EQ(item.uiParams.playbackSpeedFactor, 16.0f);
    EXPECT_EQ(item.quality, -1);
    EXPECT_EQ(item.uiParams.nWB, 3200);
}

TEST_F(HeadlessExportJobs, OutputNamesAndQvxcMode) {
    options_.outputName = "  shot ";
    {
        HeadlessExportRunner runner(options_);
        QString error;
        ASSERT_TRUE(runner.prepare(error)) << error.toStdString();
        // A name given for a single input is used without its surrounding spaces.
        EXPECT_EQ(runner.exportItems()[0].outputName, "shot");
        EXPECT_TRUE(runner.exportItems()[0].useOutputName);
    }
    // One name cannot serve two outputs. The name "  shot " is still set here, yet with two inputs
    // both jobs drop it, even though the inputs are the same clip.
    options_.inputs = {clip_, clip_};
    {
        HeadlessExportRunner runner(options_);
        QString error;
        ASSERT_TRUE(runner.prepare(error));
        for (const auto& item : runner.exportItems()) {
            EXPECT_EQ(item.outputName, "");
            EXPECT_FALSE(item.useOutputName);
        }
    }
    // A trimmed clip's name is the name given, or none: the counting mode is no part of it.
    options_.format = "qvxc";
    options_.outputName.clear();
    options_.qvxcCountMode = 3;
    HeadlessExportRunner runner(options_);
    QString error;
    ASSERT_TRUE(runner.prepare(error));
    EXPECT_EQ(runner.exportItems()[1].outputName, "");
    EXPECT_FALSE(runner.exportItems()[1].useOutputName);
}

TEST_F(HeadlessExportJobs, PreparationErrors) {
    const std::string text = dir_.writeFile("notes.txt", "x").string();
    const std::string badCalibration = dir_.writeFile("calibration.bin", "not a zip").string();
    // Each row spoils one setting in a copy of the good options, so no row affects the next. In
    // the "source" row the first input is good and the second is refused, which shows that the
    // refused input is the one named. An empty input field means that none may be named.
    const struct {
        const char* name;
        std::function<void(HeadlessExportOptions&)> change;
        std::string message;
        std::string input = {};  // the input refused, when the message is about one
    } cases[] = {
        {"no input", [](auto& o) { o.inputs.clear(); }, "Headless export requires at least one input .qvxc file."},
        {"no output", [](auto& o) { o.outputPath = "  "; }, "Headless export requires --out <output-path>."},
        {"format", [](auto& o) { o.format = " prores_hq "; }, "Unsupported --format value:  prores_hq "},
        {"source", [&](auto& o) { o.inputs = {clip_, text}; }, "Input is not a supported RAW source", text},
        {"missing", [&](auto& o) { o.inputs = {text + ".qvxc"}; }, "not found", text + ".qvxc"},
        {"calibration missing", [](auto& o) { o.rawCorrection = true; },
         "RAW correction requires --raw-calib <file.bin>."},
        {"calibration bad", [&](auto& o) { o.rawCorrection = true, o.rawCalibPath = badCalibration; },
         "Failed to load RAW calibration: "},
    };
    for (const auto& c : cases) {
        HeadlessExportOptions options = options_;
        c.change(options);
        HeadlessExportRunner runner(options);
        QString error;
        EXPECT_FALSE(runner.prepare(error)) << c.name;
        // Searching backwards from position 0 can match only at the start, so this compares a
        // prefix. Some messages go on with a path or a reason that the table does not spell out.
        // The format message repeats the value with its spaces, as it was given.
        EXPECT_EQ(error.toStdString().rfind(c.message, 0), 0u) << c.name << ": " << error.toStdString();
        EXPECT_EQ(runner.refusedInput().toStdString(), c.input) << c.name;
    }
}

// A run whose first job hits a full disk cancels the rest: fewer completions than jobs, and the
// process must still end, with 2.
TEST_F(HeadlessExportJobs, RunEndingEarlyStillEndsWithTwo) {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // locals are declared before it.
    int argc = 1;
    char name[] = "headless_runner_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    options_.inputs = {clip_, clip_, clip_};
    HeadlessExportRunner runner(options_);
    QString error;
    ASSERT_TRUE(runner.prepare(error)) << error.toStdString();
    // Only the DNG exporter is replaced, which is enough because the fixture leaves the format at
    // its default and that default exports DNG.
    quorvex::app::ExporterSet exporters = quorvex::app::ExporterSet::Default();
    exporters.dng = [](const quorvex::app::DngExportContext&, int, const quorvex::app::FileProgressCallback&,
                       const quorvex::app::OverallProgressCallback&, uint64_t, uint64_t,
                       std::chrono::steady_clock::time_point) {
        quorvex::app::DngExportResult result;
        result.failed = true;
        result.error = "[FATAL_DISK] Disk full. Need 10 MB";
        return result;
    };
    runner.exportManager()->setExporters(exporters);
    // The zero timer starts the run from inside the event loop. An exit requested before exec is
    // running would have no effect, and the loop would then go on without end.
    QTimer::singleShot(0, &runner, &HeadlessExportRunner::start);
    // A run that never ends the process gives 99 after 30 s, so the test fails instead of hanging.
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(app.exec(), 2);
    // The runner no longer has a manager once the run is over, so a manager pointer taken earlier
    // must not be used from here on.
    EXPECT_EQ(runner.exportManager(), nullptr);
    // One failure per job for standard error: the job's own error, then the jobs never run.
    const auto& failures = runner.jobFailures();
    ASSERT_EQ(failures.size(), 3u);
    for (const auto& failure : failures) EXPECT_EQ(failure.clip.toStdString(), clip_);
    // The exporter's text loses its "[FATAL_DISK] " marker and the tail from "Need 10 MB" on,
    // leaving only "Disk full.".
    EXPECT_EQ(failures[0].error.toStdString(), "Disk full.");
    EXPECT_EQ(failures[1].error.toStdString(), "Not exported: the run stopped before this file");
    EXPECT_EQ(failures[2].error.toStdString(), "Not exported: the run stopped before this file");
}

TEST(RenderStatistics, WhiteFrame) {
    // Six RGBA pixels, each exactly 1.0. That value counts as clipped, so all three clip ratios
    // are 1, but not as super-white, so that ratio stays 0.
    const std::vector<float> rgba(4 * 6, 1.0f);
    const auto stats = quorvex::app::computeRenderStatistics(rgba, 3, 2);
    // Comparing the whole text also fixes the order of the keys, the indentation, the closing
    // newline and whole numbers written without decimals.
    EXPECT_EQ(quorvex::app::renderStatisticsJson(stats).toStdString(),
              "{\n"
              "  \"width\": 3,\n"
              "  \"height\": 2,\n"
              "  \"mean_rgb\": [1, 1, 1],\n"
              "  \"max_rgb\": [1, 1, 1],\n"
              "  \"super_white_ratio\": 0,\n"
              "  \"clip_ratio_rgb\": [1, 1, 1],\n"
              "  \"bright_magenta_ratio\": 0,\n"
              "  \"bright_yellow_ratio\": 0\n"
              "}\n");
}

TEST(RenderStatistics, MixedFrame) {
    // Magenta-ish bright, yellow-ish bright, super-white, dark.
    const std::vector<float> rgba = {1.0f, 0.7f, 1.0f, 1, 0.8f, 1.0f, 0.8f, 1, 1.5f, 0.2f, 0.1f, 1, 0.0f, 0.0f, 0.3f, 1};
    // Four pixels make each one worth 0.25. Mean red is (1.0 + 0.8 + 1.5 + 0.0) / 4 = 0.825, and
    // red is clipped in two pixels, 1.0 and 1.5, hence 0.5. Alpha enters none of the figures.
    const auto stats = quorvex::app::computeRenderStatistics(rgba, 2, 2);
    EXPECT_EQ(quorvex::app::renderStatisticsJson(stats).toStdString(),
              "{\n"
              "  \"width\": 2,\n"
              "  \"height\": 2,\n"
              "  \"mean_rgb\": [0.825, 0.475, 0.55],\n"
              "  \"max_rgb\": [1.5, 1, 1],\n"
              "  \"super_white_ratio\": 0.25,\n"
              "  \"clip_ratio_rgb\": [0.5, 0.25, 0.25],\n"
              "  \"bright_magenta_ratio\": 0.25,\n"
              "  \"bright_yellow_ratio\": 0.25\n"
              "}\n");
}

TEST(HeadlessRenderValidation, Percentiles) {
    std::vector<double> samples;
    // The samples go in from 10 down to 1, so a result that relied on the input order would be
    // wrong.
    for (int i = 10; i >= 1; --i) samples.push_back(i);
    EXPECT_EQ(quorvex::app::Percentile(samples, 0.95), 10.0);
    // The result is one of the samples, not an average: of the two middle values 5 and 6 the upper
    // is taken. A single sample is every percentile of itself, and no samples give 0.
    EXPECT_EQ(quorvex::app::Percentile(samples, 0.5), 6.0);
    EXPECT_EQ(quorvex::app::Percentile({4.0}, 0.95), 4.0);
    EXPECT_EQ(quorvex::app::Percentile({}, 0.5), 0.0);
}

}  // namespace
