// The names the command line takes, through the real program: an output name (or a clip's own
// name) that the run accepts exports in full under that name, whatever its length up to the
// file system's 255 bytes; one too long for what the export adds to it (a timestamp, room for a
// "_g<n>" suffix, the extension) is refused before anything is written. A trimmed clip is named
// exactly as asked (its copy counted by the decoder after it).
#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/core/encoder/video_readback.h"
#include "tests/main/program_runner.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvex::test;

constexpr uint32_t kFrames = 3;
constexpr size_t kStampBytes = 17;  // "_" + "yymmdd_HHMMSSmmm"

struct NameRow {
    std::string label;
    const char* format;
    std::string outputName;  // empty: none given
    std::string clipStem;
    std::string expectedStem;  // the output's name before the timestamp; empty: refused
    QStringList extra;
};

std::string repeated(size_t bytes) { return std::string(bytes, 'n'); }

NameRow named(const char* format, size_t bytes, size_t limit) {
    const std::string name = repeated(bytes);
    return {std::string(format) + "_" + std::to_string(bytes), format, name, "shot", bytes <= limit ? name : "", {}};
}

// Around each format's limit: 255 bytes less the timestamp, five bytes of "_g<n>" room and the
// extension.
std::vector<NameRow> rows() {
    std::vector<NameRow> table;
    for (size_t bytes : {200, 225, 233, 234, 250, 255}) table.push_back(named("dng", bytes, 233));
    for (size_t bytes : {200, 229, 230, 255}) table.push_back(named("h264", bytes, 229));
    for (size_t bytes : {200, 228, 229, 255}) table.push_back(named("qvxc", bytes, 228));
    std::string accents;
    for (int i = 0; i < 116; ++i) accents += "\xC3\xA9";
    accents += "n";  // 233 bytes
    table.push_back({"dng_233_bytes_with_accents", "dng", accents, "shot", accents, {}});
    // A clip's own long name: the derived name when it fits, the frames' names always.
    table.push_back({"dng_derived_224", "dng", "", repeated(215), repeated(215) + "_f0-2_dng", {}});
    table.push_back({"dng_frames_of_a_250_byte_clip_name", "dng", "short", repeated(245), "short", {}});
    table.push_back({"h264_derived_too_long", "h264", "", repeated(230), "", {}});
    // A trimmed clip carries the given name and nothing else, whatever the counting mode.
    table.push_back({"qvxc_short", "qvxc", "nm", "shot", "nm", {}});
    const QStringList both = {QStringLiteral("--qvxc-count-mode"), QStringLiteral("both")};
    table.push_back({"qvxc_short_both_counts", "qvxc", "nm", "shot", "nm", both});
    // The decoder's copy adds ".decoder" to the name: its room is kept too.
    for (size_t bytes : {220, 221}) {
        NameRow row = named("qvxc", bytes, 220);
        row.label += "_both_counts";
        row.extra = both;
        table.push_back(row);
    }
    return table;
}

struct NameRun {
    NameRow row;
    fs::path clip, out, logs;
    std::unique_ptr<QProcess> process;
};

std::vector<std::string> failureLines(const QByteArray& err) {
    std::vector<std::string> lines;
    for (const QByteArray& line : err.split('\n')) {
        if (line.startsWith("quorvex: ")) lines.push_back(line.toStdString());
    }
    return lines;
}

void expectWholeOutput(const NameRun& run, const fs::path& output) {
    const std::string format = run.row.format;
    if (format == "dng") {
        ASSERT_TRUE(fs::is_directory(output));
        size_t dngs = 0;
        for (const auto& file : fs::directory_iterator(output)) {
            if (file.path().extension() == ".DNG") ++dngs;
            EXPECT_LE(file.path().filename().string().size(), 255u);
        }
        EXPECT_EQ(dngs, kFrames);
        EXPECT_TRUE(fs::exists(output / "manifest.txt"));
    } else if (format == "qvxc") {
        EXPECT_TRUE(readFileBytes(output) == readFileBytes(run.clip)) << "not the whole clip";
    } else {
        const VideoInfo info = ReadVideoInfo(output.string());
        ASSERT_TRUE(info.opened);
        EXPECT_EQ(info.packets, static_cast<int>(kFrames));
    }
}

void check(NameRun& run) {
    const NameRow& row = run.row;
    SCOPED_TRACE(row.label);
    ASSERT_TRUE(run.process->waitForStarted(10000));
    ASSERT_TRUE(run.process->waitForFinished(120000));
    const QByteArray err = run.process->readAllStandardError();
    std::vector<fs::path> outputs;
    for (const auto& entry : fs::directory_iterator(run.out)) outputs.push_back(entry.path());
    if (row.expectedStem.empty()) {
        EXPECT_EQ(run.process->exitCode(), 2);
        const std::vector<std::string> lines = failureLines(err);
        ASSERT_EQ(lines.size(), 1u) << err.toStdString();
        EXPECT_NE(lines[0].find("too long"), std::string::npos) << lines[0];
        EXPECT_TRUE(outputs.empty()) << "a refused run wrote " << outputs.front();
        EXPECT_EQ(readFileBytes(run.logs / "quorvex.log").find("HeadlessExportRunner: start "), std::string::npos)
            << "the export was tried";
        return;
    }
    EXPECT_EQ(run.process->exitCode(), 0) << err.toStdString();
    // Counted both ways, a trimmed clip has the decoder's copy beside it, named after it.
    if (row.extra.contains(QStringLiteral("both"))) {
        std::sort(outputs.begin(), outputs.end());
        ASSERT_EQ(outputs.size(), 2u) << err.toStdString();
        EXPECT_EQ(outputs[0], fs::path(outputs[1]).replace_extension(".decoder.qvxc"));
        EXPECT_TRUE(readFileBytes(outputs[0]) == readFileBytes(run.clip)) << "not the whole clip";
        outputs.erase(outputs.begin());
    }
    ASSERT_EQ(outputs.size(), 1u) << err.toStdString();
    const std::string name = outputs[0].filename().string();
    const std::string extension = std::string(row.format) == "dng" ? "" : outputs[0].extension().string();
    EXPECT_EQ(name.size(), row.expectedStem.size() + kStampBytes + extension.size()) << name;
    EXPECT_EQ(name.rfind(row.expectedStem + "_", 0), 0u) << name;
    expectWholeOutput(run, outputs[0]);
}

TEST(HeadlessOutputNames, EveryAcceptedNameExportsAndNoOtherIsTried) {
    TempDir dir;
    std::vector<NameRun> runs;
    int n = 0;
    for (const NameRow& row : rows()) {
        NameRun run;
        run.row = row;
        const fs::path folder = dir / ("run" + std::to_string(n++));
        run.out = folder / "out";
        run.logs = folder / "logs";
        fs::create_directories(run.out);
        fs::create_directories(run.logs);
        run.clip = folder / (row.clipStem + ".qvxc");
        ASSERT_EQ(writeSyntheticClip(run.clip, 64, 32, kFrames).size(), kFrames);
        runs.push_back(std::move(run));
    }
    // A few runs at a time.
    constexpr size_t kAtOnce = 4;
    for (size_t first = 0; first < runs.size(); first += kAtOnce) {
        const size_t end = std::min(first + kAtOnce, runs.size());
        for (size_t i = first; i < end; ++i) {
            NameRun& run = runs[i];
            QStringList args = {QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(run.clip),
                                QStringLiteral("--out"), qpath(run.out), QStringLiteral("--format"),
                                QString::fromLatin1(run.row.format)};
            if (!run.row.outputName.empty())
                args << QStringLiteral("--output-name") << QString::fromStdString(run.row.outputName);
            args << run.row.extra;
            QProcessEnvironment env = programEnvironment(run.logs);
            env.insert(QStringLiteral("QUORVEX_DNG_VADO_PREVIEW"), QStringLiteral("0"));  // quicker; no GL
            run.process = std::make_unique<QProcess>();
            run.process->setProcessEnvironment(env);
            run.process->start(QStringLiteral(QUORVEX_PROGRAM_PATH), args);
        }
        for (size_t i = first; i < end; ++i) check(runs[i]);
    }
}

}  // namespace
