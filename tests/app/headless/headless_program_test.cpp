// Headless modes through the real program, with no display: every format alias exports a small
// synthesised clip (DNG folders with a manifest, video files ffprobe reads, trimmed clips), a
// video carries the frame rate asked, a trimmed clip is counted as --qvxc-count-mode says, a clip
// cut short exports its whole frames with a note, preparation errors and failed runs exit with 2,
// and the render writes its image and its statistics JSON, the statistics only when it succeeds.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/main/program_runner.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvex::test;

constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 16;
constexpr uint32_t kFrames = 3;

enum class Kind { Dng, Video, Clip };

struct FormatCase {
    const char* alias;
    Kind kind;
    const char* extension;  // video container
    const char* codec;      // ffprobe codec_name
};

std::string caseName(const ::testing::TestParamInfo<FormatCase>& info) {
    // "prores-4444" and "prores_4444" must stay apart.
    std::string name;
    for (const char* c = info.param.alias; *c != '\0'; ++c) {
        if (*c == '-') name += "_";
        else if (*c == '_') name += "_u_";
        else if (*c == '.') name += "_dot_";
        else name += *c;
    }
    return name;
}

// The line a failed run writes to standard error for a job (clip not empty) or for the run.
std::string failureLine(const std::string& clip, const std::string& error, const ProgramResult& r) {
    return "quorvex: " + (clip.empty() ? std::string() : clip + ": ") + error +
           " (log: " + r.logPath + ")\n";
}

// A successful run writes only its start-up lines to standard error (ours, and Qt's note on the
// test's runtime folder): no failure lines, no encoder chatter.
void expectQuietStandardError(const ProgramResult& r) {
    for (const QByteArray& line : r.err.split('\n')) {
        EXPECT_TRUE(line.isEmpty() || line.startsWith("[logger] ") ||
                    line.startsWith("[crashpad] ") || line.startsWith("QStandardPaths: "))
            << line.toStdString();
    }
}

// Headless exports run a few at a time, each in a folder of its own with an empty "out" to export
// into.
struct ExportRuns {
    std::vector<QStringList> args;
    std::vector<fs::path> folders;

    // A run exporting clip as format; more words may follow on the list it returns.
    QStringList& add(const fs::path& root, const fs::path& clip, const QString& format) {
        folders.push_back(root / ("run" + std::to_string(folders.size())));
        fs::create_directories(folders.back() / "out");
        args.push_back({QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(clip),
                        QStringLiteral("--out"), qpath(folders.back() / "out"), QStringLiteral("--format"), format});
        return args.back();
    }
    fs::path out(size_t run) const { return folders[run] / "out"; }
    std::vector<ProgramResult> run() const { return runPrograms(args, folders); }
};

class HeadlessExportFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(HeadlessExportFormat, ExportsTheClip) {
    TempDir dir;
    const fs::path clip = dir / "shot.qvxc";
    ASSERT_FALSE(writeSyntheticClip(clip, kWidth, kHeight, kFrames).empty());
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const ProgramResult r = runProgram({QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(clip),
                                        QStringLiteral("--out"), qpath(out), QStringLiteral("--format"),
                                        QString::fromLatin1(GetParam().alias)},
                                       dir.path());
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_NE(r.log.find("HeadlessExportRunner: done file=0 success=1"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("HeadlessExportRunner: finish exitCode=0"), std::string::npos);
    EXPECT_FALSE(r.out.contains("HeadlessExportRunner"));  // headless logs go to the file only
    expectQuietStandardError(r);

    const std::vector<fs::path> files = filesUnder(out);
    switch (GetParam().kind) {
        case Kind::Dng: {
            size_t dngs = 0;
            bool manifest = false;
            for (const auto& f : files) {
                dngs += f.extension() == ".DNG";
                manifest = manifest || f.filename() == "manifest.txt";
            }
            EXPECT_EQ(dngs, kFrames);
            EXPECT_TRUE(manifest);
            break;
        }
        case Kind::Video:
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].extension(), GetParam().extension);
            EXPECT_EQ(ffprobeVideoStream(files[0], "codec_name"), GetParam().codec);
            break;
        case Kind::Clip:
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].extension(), ".qvxc");
            EXPECT_EQ(fs::file_size(files[0]), fs::file_size(clip));  // the whole range, header and frames
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Aliases, HeadlessExportFormat,
    ::testing::Values(FormatCase{"dng", Kind::Dng, "", ""}, FormatCase{"dng-sequence", Kind::Dng, "", ""},
                      FormatCase{"dng-legacy", Kind::Dng, "", ""}, FormatCase{"dng-standard", Kind::Dng, "", ""},
                      FormatCase{"standard-dng", Kind::Dng, "", ""}, FormatCase{"mp4", Kind::Video, ".mp4", "h264"},
                      FormatCase{"h264", Kind::Video, ".mp4", "h264"}, FormatCase{"h.264", Kind::Video, ".mp4", "h264"},
                      FormatCase{"h265", Kind::Video, ".mp4", "hevc"}, FormatCase{"h.265", Kind::Video, ".mp4", "hevc"},
                      FormatCase{"hevc", Kind::Video, ".mp4", "hevc"},
                      FormatCase{"prores-hq", Kind::Video, ".mov", "prores"},
                      FormatCase{"prores_422_hq", Kind::Video, ".mov", "prores"},
                      FormatCase{"prores-lt", Kind::Video, ".mov", "prores"},
                      FormatCase{"prores_422_lt", Kind::Video, ".mov", "prores"},
                      FormatCase{"qvxc", Kind::Clip, "", ""}, FormatCase{"qvxc-clip", Kind::Clip, "", ""},
                      FormatCase{"qvxc_clip", Kind::Clip, "", ""},
                      FormatCase{"prores-proxy", Kind::Video, ".mov", "prores"},
                      FormatCase{"prores_422_proxy", Kind::Video, ".mov", "prores"},
                      FormatCase{"prores", Kind::Video, ".mov", "prores"},
                      FormatCase{"prores-422", Kind::Video, ".mov", "prores"},
                      FormatCase{"prores_422", Kind::Video, ".mov", "prores"},
                      FormatCase{"prores-4444", Kind::Video, ".mov", "prores"},
                      FormatCase{"prores_4444", Kind::Video, ".mov", "prores"},
                      FormatCase{"prores-4444xq", Kind::Video, ".mov", "prores"},
                      FormatCase{"prores_4444_xq", Kind::Video, ".mov", "prores"},
                      FormatCase{"h264-mov", Kind::Video, ".mov", "h264"},
                      FormatCase{"h.264-mov", Kind::Video, ".mov", "h264"},
                      FormatCase{"h265-mov", Kind::Video, ".mov", "hevc"},
                      FormatCase{"h.265-mov", Kind::Video, ".mov", "hevc"},
                      FormatCase{"hevc-mov", Kind::Video, ".mov", "hevc"}),
    caseName);

class HeadlessProgram : public ::testing::Test {
protected:
    void SetUp() override {
        clip_ = dir_ / "shot.qvxc";
        ASSERT_FALSE(writeSyntheticClip(clip_, kWidth, kHeight, kFrames).empty());
        out_ = dir_ / "out";
        fs::create_directory(out_);
    }
    TempDir dir_;
    fs::path clip_;
    fs::path out_;
};

TEST_F(HeadlessProgram, PreparationErrorsExitTwo) {
    const std::string text = dir_.writeFile("notes.txt", "x").string();
    const std::string calibration = dir_.writeFile("calibration.bin", "not a zip").string();
    const std::string garbage = dir_.writeFile("garbage.qvxc", "x").string();
    const std::string headerOnly = dir_.writeFile("empty.qvxc", readFileBytes(clip_).substr(0, 4096)).string();
    const struct {
        QStringList args;
        std::string message;
        std::string clip = {};  // the input the message is about, named first
    } cases[] = {
        {{"--out", qpath(out_)}, "Headless export requires at least one input .qvxc file."},
        {{"--input", qpath(clip_)}, "Headless export requires --out <output-path>."},
        {{"--input", qpath(clip_), "--out", qpath(out_), "--format", "prores_hq"}, "Unsupported --format value: prores_hq"},
        {{"--input", QString::fromStdString(text), "--out", qpath(out_)}, "Input is not a supported RAW source", text},
        {{"--input", QString::fromStdString(garbage), "--out", qpath(out_)},
         "Failed to open input file: not a QVXC clip (file is smaller than its header)", garbage},
        {{"--input", QString::fromStdString(headerOnly), "--out", qpath(out_)}, "Input file has no decodable frames",
         headerOnly},
        {{"--input", qpath(clip_), "--out", qpath(out_), "--raw-correction", "1"},
         "RAW correction requires --raw-calib <file.bin>."},
        {{"--input", qpath(clip_), "--out", qpath(out_), "--raw-correction", "1", "--raw-calib",
          QString::fromStdString(calibration)},
         "Failed to load RAW calibration: "},
    };
    for (const auto& c : cases) {
        QStringList args = c.args;
        args.prepend(QStringLiteral("--headless-export"));
        const ProgramResult r = runProgram(args, dir_.path());
        EXPECT_EQ(r.exitCode, 2) << c.message;
        const std::string logged = c.clip.empty() ? c.message : c.clip + ": " + c.message;
        EXPECT_NE(r.log.find(",error," + logged), std::string::npos) << c.message << "\n" << r.log;
        // The message also on standard error, after the clip it is about, with where the log is.
        const std::string line = failureLine(c.clip, c.message, r);
        const std::string err = r.err.toStdString();
        if (c.message.back() == ' ') {  // the loader's own text follows
            EXPECT_NE(err.find(line.substr(0, line.find(" (log: "))), std::string::npos) << err;
            EXPECT_NE(err.find(" (log: " + r.logPath + ")\n"), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find(line), std::string::npos) << err;
        }
    }
    EXPECT_TRUE(filesUnder(out_).empty());
}

TEST_F(HeadlessProgram, PositionalClipsAreInputsAndAFailedFileExitsTwo) {
    // The clip before the flag counts when no --input is given.
    ProgramResult r = runProgram({qpath(clip_), QStringLiteral("--headless-export"), QStringLiteral("--out"), qpath(out_),
                                  QStringLiteral("--range-start"), QStringLiteral("1")},
                                 dir_.path());
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(filesUnder(out_).size(), kFrames - 1 + 1);  // two frames and the manifest
    expectQuietStandardError(r);

    // An output root that does not exist fails the file; the run still ends, with 2.
    r = runProgram({QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(clip_), QStringLiteral("--out"),
                    qpath(dir_ / "missing")},
                   dir_.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.log.find("HeadlessExportRunner: error file=0 "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("HeadlessExportRunner: finish exitCode=2"), std::string::npos);
    // One line per failed job on standard error: the clip, the job's error and the log.
    EXPECT_NE(r.err.toStdString().find(
                  failureLine(clip_.string(), "Export folder not found or inaccessible", r)),
              std::string::npos)
        << r.err.toStdString();
    EXPECT_EQ(r.err.count("quorvex: "), 1);
}

TEST_F(HeadlessProgram, RenderWritesTheImageAndItsStatistics) {
    const fs::path image = dir_ / "frame.png";
    const fs::path stats = dir_ / "stats.json";
    const ProgramResult r = runProgram({QStringLiteral("--headless-render"), QStringLiteral("--input"), qpath(clip_),
                                        QStringLiteral("--render-output"), qpath(image), QStringLiteral("--render-stats"),
                                        qpath(stats), QStringLiteral("--frame"), QStringLiteral("2"),
                                        QStringLiteral("--crop-left"), QStringLiteral("4"), QStringLiteral("--crop-right"),
                                        QStringLiteral("4")},
                                       dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_NE(r.log.find("HeadlessRenderRunner: saved frame=2 to " + image.string()), std::string::npos) << r.log;
    const QImage saved(qpath(image));
    EXPECT_EQ(saved.width(), int(kWidth) - 8);
    EXPECT_EQ(saved.height(), int(kHeight));

    const QString number = QStringLiteral("-?[0-9.]+(e[-+][0-9]+)?");
    const QString triple = QStringLiteral("\\[%1, %1, %1\\]").arg(number);
    const QRegularExpression form(QStringLiteral("^\\{\n"
                                                 "  \"width\": 32,\n"
                                                 "  \"height\": 16,\n"
                                                 "  \"mean_rgb\": %1,\n"
                                                 "  \"max_rgb\": %1,\n"
                                                 "  \"super_white_ratio\": %2,\n"
                                                 "  \"clip_ratio_rgb\": %1,\n"
                                                 "  \"bright_magenta_ratio\": %2,\n"
                                                 "  \"bright_yellow_ratio\": %2\n"
                                                 "\\}\n$")
                                      .arg(triple, number));
    const QString json = QString::fromStdString(readFileBytes(stats));
    EXPECT_TRUE(form.match(json).hasMatch()) << json.toStdString();
}

TEST_F(HeadlessProgram, RenderBenchmarkAndServoChecks) {
    const fs::path image = dir_ / "bench.png";
    ProgramResult r = runProgram({QStringLiteral("--headless-render"), QStringLiteral("--input"), qpath(clip_),
                                  QStringLiteral("--isp-benchmark"), QStringLiteral("1"),
                                  QStringLiteral("--raw-servo-gpu-validate"), QStringLiteral("--render-output"),
                                  qpath(image)},
                                 dir_.path());
    EXPECT_EQ(r.exitCode, 0) << r.log;
    const QRegularExpression line(QStringLiteral(
        "isp_benchmark width=32 height=16 iterations=1 mean_ms=(\\d+\\.\\d{3}) p50_ms=\\1 p95_ms=\\1 synchronized=1"));
    EXPECT_TRUE(line.match(QString::fromStdString(r.log)).hasMatch()) << r.log;
    EXPECT_FALSE(fs::exists(image));  // the benchmark writes no image

    r = runProgram({QStringLiteral("--headless-render"), QStringLiteral("--input"), qpath(clip_),
                    QStringLiteral("--raw-servo-gpu-benchmark"), QStringLiteral("2")},
                   dir_.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.log.find(",error," + clip_.string() + ": GPU Servo benchmark requires RAW correction and prepared rows."), std::string::npos)
        << r.log;
    r = runProgram({QStringLiteral("--headless-render"), QStringLiteral("--input"), qpath(clip_),
                    QStringLiteral("--raw-servo-gpu-validate"), QStringLiteral("--render-output"), qpath(image)},
                   dir_.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.log.find(",error," + clip_.string() + ": GPU Servo candidate RAW capture failed."), std::string::npos) << r.log;
}

TEST_F(HeadlessProgram, BareRawRenderAndItsErrors) {
    std::string samples;
    for (int i = 0; i < 8 * 4; ++i) {
        const uint16_t v = static_cast<uint16_t>(100 + 25 * i);
        samples.push_back(static_cast<char>(v & 0xff));
        samples.push_back(static_cast<char>(v >> 8));
    }
    const fs::path raw = dir_.writeFile("frame.raw", samples);
    const fs::path shortRaw = dir_.writeFile("short.raw", samples.substr(0, 62));
    const fs::path image = dir_ / "raw.png";
    auto args = [&](const fs::path& input, const char* bayer) {
        return QStringList{QStringLiteral("--headless-render"), QStringLiteral("--render-raw"), QStringLiteral("--input"),
                           qpath(input), QStringLiteral("--raw-width"), QStringLiteral("8"), QStringLiteral("--raw-height"),
                           QStringLiteral("4"), QStringLiteral("--raw-bayer"), QString::fromLatin1(bayer),
                           QStringLiteral("--render-output"), qpath(image)};
    };
    ProgramResult r = runProgram(args(raw, "rggb"), dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_NE(r.log.find("Bare RAW: 8x4 CFA=RGGB endian=little black=32 white=1023"), std::string::npos) << r.log;
    EXPECT_EQ(QImage(qpath(image)).size(), QSize(8, 4));

    expectQuietStandardError(r);

    r = runProgram(args(shortRaw, "RGGB"), dir_.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.log.find(",error," + shortRaw.string() + ": Bare RAW requires exactly width * height * 2 bytes."),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.err.toStdString().find(failureLine(
                  shortRaw.string(), "Bare RAW requires exactly width * height * 2 bytes.", r)),
              std::string::npos)
        << r.err.toStdString();
    r = runProgram(args(raw, "RGGB") + QStringList{QStringLiteral("--frame"), QStringLiteral("1")}, dir_.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.log.find(",error," + raw.string() + ": Invalid bare RAW dimensions, frame, CFA, endian or levels."),
              std::string::npos)
        << r.log;
    r = runProgram({QStringLiteral("--headless-render"), QStringLiteral("--render-output"), qpath(image)}, dir_.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.log.find(",error,Headless render requires --input <file>."), std::string::npos);
    EXPECT_NE(
        r.err.toStdString().find(failureLine("", "Headless render requires --input <file>.", r)),
        std::string::npos)
        << r.err.toStdString();
}

// The rate asked for is the rate written, as the fraction of the decimal given: 23.976 is
// 2997/125, not a fraction fitted to the binary value that carries it (999991/41708), and a
// precise NTSC rate is the fraction FFmpeg reads it as (23.976023976 is 24000/1001). The
// stream's rate, its average rate (its frames over its length) and a frame's whole number of
// time-base ticks all say so, in every container and codec.
TEST(HeadlessVideoRate, IsTheFractionOfTheDecimalAsked) {
    const struct {
        const char* fps;
        const char* rate;
    } rates[] = {{"23.976", "2997/125"},         {"29.97", "2997/100"},          {"59.94", "2997/50"},
                 {"24", "24/1"},                 {"25", "25/1"},                 {"23.976023976", "24000/1001"},
                 {"29.97002997", "30000/1001"}, {"59.94005994", "60000/1001"}};
    TempDir dir;
    const fs::path clip = dir / "shot.qvxc";
    ASSERT_FALSE(writeSyntheticClip(clip, kWidth, kHeight, kFrames).empty());
    ExportRuns runs;
    std::vector<std::string> labels, expected;
    for (const char* format : {"h264", "h265-mov", "prores"}) {
        for (const auto& r : rates) {
            runs.add(dir.path(), clip, QString::fromLatin1(format))
                << QStringLiteral("--fps") << QString::fromLatin1(r.fps);
            labels.push_back(std::string(format) + " --fps " + r.fps);
            expected.push_back(r.rate);
        }
    }
    const std::vector<ProgramResult> results = runs.run();
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        ASSERT_EQ(results[i].exitCode, 0) << results[i].log;
        const std::vector<fs::path> files = filesUnder(runs.out(i));
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(ffprobeVideoStream(files[0], "r_frame_rate,avg_frame_rate"), expected[i] + "x" + expected[i]);
        // time_base num/den: a frame lasts (den x rate den) / (num x rate num) ticks.
        const std::string timeBase = ffprobeVideoStream(files[0], "time_base");
        const std::string& rate = expected[i];
        const long long tbNum = std::stoll(timeBase.substr(0, timeBase.find('/')));
        const long long tbDen = std::stoll(timeBase.substr(timeBase.find('/') + 1));
        const long long rateNum = std::stoll(rate.substr(0, rate.find('/')));
        const long long rateDen = std::stoll(rate.substr(rate.find('/') + 1));
        EXPECT_EQ(tbDen * rateDen % (tbNum * rateNum), 0) << "time base " << timeBase;
    }
}

// --qvxc-count-mode reaches the trimmed-clip job. "both" writes the clip and, beside it, the copy
// the decoder counted ("<name>.decoder.qvxc"), each holding the source's frames, the first copy
// filling the file's progress to half; "decoder" counts with the decoder; "file-derived" (alone
// or in "both") refuses a clip whose frames do not fill it exactly, which a run without the
// option exports by the decoder's count.
TEST_F(HeadlessProgram, TrimmedClipHonoursTheCountMode) {
    const std::string source = readFileBytes(clip_);
    const fs::path extra = dir_.writeFile("extra.qvxc", source + "x");
    const std::string misaligned =
        "QVXC trim (file-derived mode) failed: QVXC payload is not divisible by derived frame size: "
        "payload=1537 frameSize=512 remainder=1";
    const struct {
        const char* mode;  // none: the option not given
        fs::path clip;
        int exitCode;
        std::vector<std::string> kinds;  // the outputs' endings, each output the source's frames
        std::string said;                // in the log; for a failed run on standard error
    } rows[] = {
        {"both", clip_, 0, {".decoder.qvxc", ".qvxc"}, "HeadlessExportRunner: [file] 50% "},
        {"decoder", clip_, 0, {".qvxc"}, "QvxcExporter: using decoder-reported frame count"},
        {"file-derived", clip_, 0, {".qvxc"}, "QvxcExporter: using file-derived frame count"},
        {"file-derived", extra, 2, {}, misaligned},
        {"both", extra, 2, {}, misaligned},
        {nullptr, extra, 0, {".qvxc"}, "falling back to decoder-reported total"},
    };
    ExportRuns runs;
    for (const auto& row : rows) {
        QStringList& args = runs.add(dir_.path(), row.clip, QStringLiteral("qvxc"));
        if (row.mode != nullptr) args << QStringLiteral("--qvxc-count-mode") << QString::fromLatin1(row.mode);
    }
    const std::vector<ProgramResult> results = runs.run();
    for (size_t i = 0; i < results.size(); ++i) {
        const auto& row = rows[i];
        const ProgramResult& r = results[i];
        SCOPED_TRACE(std::string(row.mode != nullptr ? row.mode : "not given") + " " + row.clip.filename().string());
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err.toStdString();
        if (row.exitCode == 0) {
            EXPECT_NE(r.log.find(row.said), std::string::npos) << r.logPath;
        } else {
            EXPECT_NE(r.err.toStdString().find(failureLine(row.clip.string(), row.said, r)), std::string::npos)
                << r.err.toStdString();
        }
        std::vector<fs::path> files = filesUnder(runs.out(i));
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files.size(), row.kinds.size());
        if (files.size() != row.kinds.size()) continue;
        for (size_t k = 0; k < files.size(); ++k) {
            const std::string name = files[k].filename().string();
            EXPECT_EQ(name.substr(name.size() - row.kinds[k].size()), row.kinds[k]) << name;
            EXPECT_TRUE(readFileBytes(files[k]) == source) << name << " is not the source's header and frames";
        }
        if (files.size() == 2) {  // the comparison copy sits beside the clip, named after it
            EXPECT_EQ(files[0], fs::path(files[1]).replace_extension(".decoder.qvxc"));
        }
    }
}

// A clip cut short inside a frame exports the whole frames before the cut and says so in one
// note on standard error, naming the frames exported and the frame the file ends in; a range that
// stops before the cut has nothing to say.
TEST_F(HeadlessProgram, ClipCutShortExportsItsWholeFramesWithANote) {
    const fs::path cut = dir_.writeFile("cut.qvxc", readFileBytes(clip_).substr(0, 4096 + 2 * 512 + 100));
    const std::string note = "quorvex: note: " + cut.string() +
                             ": the file ends inside frame 2 (100 of its 512 bytes); exporting frames 0-1";
    const struct {
        const char* format;
        const char* rangeEnd;  // none: to the end
        int frames;            // in the output
        bool noted;
    } rows[] = {
        {"h264", nullptr, 2, true}, {"qvxc", nullptr, 2, true}, {"dng", "5", 2, true}, {"h264", "0", 1, false}};
    ExportRuns runs;
    for (const auto& row : rows) {
        QStringList& args = runs.add(dir_.path(), cut, QString::fromLatin1(row.format));
        if (row.rangeEnd != nullptr) args << QStringLiteral("--range-end") << QString::fromLatin1(row.rangeEnd);
    }
    const std::vector<ProgramResult> results = runs.run();
    for (size_t i = 0; i < results.size(); ++i) {
        const auto& row = rows[i];
        const ProgramResult& r = results[i];
        SCOPED_TRACE(std::string(row.format) + " --range-end " + (row.rangeEnd != nullptr ? row.rangeEnd : "none"));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        std::vector<std::string> lines;
        for (const QByteArray& line : r.err.split('\n')) {
            if (line.startsWith("quorvex: ")) lines.push_back(line.toStdString());
        }
        if (row.noted) {
            ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
            EXPECT_EQ(lines[0], note);
        } else {
            EXPECT_TRUE(lines.empty()) << r.err.toStdString();
        }
        const std::vector<fs::path> files = filesUnder(runs.out(i));
        if (std::string(row.format) == "dng") {
            const auto dngs = std::count_if(files.begin(), files.end(),
                                            [](const fs::path& f) { return f.extension() == ".DNG"; });
            EXPECT_EQ(dngs, row.frames);
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        if (std::string(row.format) == "qvxc") {
            EXPECT_EQ(fs::file_size(files[0]), 4096u + 512u * row.frames);
        } else {
            EXPECT_EQ(ffprobeVideoStream(files[0], "nb_frames"), std::to_string(row.frames));
        }
    }
}

// A render that fails leaves no statistics file, neither whole nor in part, and a statistics file
// that was there keeps what it held, wherever it lies (also on the memory file system under
// /dev): the statistics are written only with the image.
TEST_F(HeadlessProgram, FailedRenderLeavesNoStatistics) {
    const struct {
        const char* name;
        QStringList args;
        std::string error;
    } rows[] = {
        {"image folder missing", {QStringLiteral("--render-output"), qpath(dir_ / "nodir" / "x.png")},
         "Failed to save output image: " + (dir_ / "nodir" / "x.png").string()},
        {"crop wider than the frame",
         {QStringLiteral("--render-output"), qpath(dir_ / "x.png"), QStringLiteral("--crop-left"),
          QStringLiteral("20"), QStringLiteral("--crop-right"), QStringLiteral("20")},
         "Invalid crop margins for rendered frame."},
    };
    const fs::path statsFolder = dir_ / "stats";
    fs::create_directory(statsFolder);
    const TempDir memory(TempDir::Place::Memory);
    const std::string earlier = "{\"earlier\":1}\n";
    const struct {
        fs::path stats;
        bool there;  // the file holds earlier statistics before the run
    } places[] = {{statsFolder / "stats.json", false}, {statsFolder / "earlier.json", true},
                  {memory / "earlier.json", true}};
    for (const auto& row : rows) {
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(row.name) + " " + place.stats.string());
            if (place.there) std::ofstream(place.stats) << earlier;
            const ProgramResult r =
                runProgram(QStringList{QStringLiteral("--headless-render"), QStringLiteral("--input"), qpath(clip_),
                                       QStringLiteral("--render-stats"), qpath(place.stats)} +
                               row.args,
                           dir_.path());
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_NE(r.log.find(",error," + clip_.string() + ": " + row.error), std::string::npos) << r.log;
            if (place.there) {
                EXPECT_EQ(readFileBytes(place.stats), earlier);
                EXPECT_EQ(filesUnder(place.stats.parent_path()).size(), 1u);
                fs::remove(place.stats);
            }
            EXPECT_TRUE(filesUnder(statsFolder).empty()) << filesUnder(statsFolder).front();
            EXPECT_FALSE(fs::exists(dir_ / "x.png"));
        }
    }
}

}  // namespace
