// Export files through the real program: a run killed with SIGKILL at several moments leaves no
// incomplete file under a final name (DNG frames read back with LibRaw, videos opened with
// libavformat, trimmed clips holding the whole range) and no DNG folder under a final name short
// of frames, and the next export of the job succeeds beside its temporaries; a DNG export stopped
// by SIGINT or SIGTERM cancels as the Cancel button does, removes its temporaries and says
// "interrupted", unless the shell had set the signal to be ignored; and the demo's DNG and MP4
// develop to the right colour bars (saved as screenshots).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <libraw/libraw.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/decoder/decoder_factory.h"
#include "tests/app/dng/dng_read_back.h"
#include "tests/core/encoder/video_readback.h"
#include "tests/main/program_runner.h"
#include "tests/support/clip_synth.h"
#include "tests/support/colour_bars_check.h"
#include "tests/support/temp_dir.h"
#include "tools/qvxc_encoder/qvxc_clip_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvex::test;

enum class Kind { Dng, Video, Clip };

struct KindCase {
    const char* format;
    Kind kind;
    uint32_t width, height, frames;
};

// A temporary export file or folder (or a file inside one), or the empty file the export
// folder's write test creates and removes.
bool isTemporary(const fs::path& path) {
    for (const fs::path& part : path) {
        if (part.string().find(".part-") != std::string::npos) return true;
    }
    return false;
}

bool isScratch(const fs::path& file) {
    return isTemporary(file) || file.filename().string().rfind(".quorvex-write-test-", 0) == 0;
}

size_t exportFilesUnder(const fs::path& root) {
    const auto files = filesUnder(root);
    return static_cast<size_t>(std::count_if(files.begin(), files.end(), [](const fs::path& f) {
        return f.filename().string().rfind(".quorvex-write-test-", 0) != 0;
    }));
}

uint64_t bytesUnder(const fs::path& root) {
    uint64_t total = 0;
    for (const fs::path& file : filesUnder(root)) {
        std::error_code ec;
        const uint64_t size = fs::file_size(file, ec);
        if (!ec) total += size;
    }
    return total;
}

// The frame number in "<stem>_<frame>.DNG".
size_t dngFrameOf(const fs::path& file) {
    const std::string stem = file.stem().string();
    return static_cast<size_t>(std::stoul(stem.substr(stem.rfind('_') + 1)));
}

// Every DNG folder under its final name holds the whole sequence and its manifest: a grading
// tool or a retried batch job takes such a folder for the whole export.
void expectNoFinalFolderShortOfFrames(const fs::path& root, size_t frames) {
    for (const auto& entry : fs::directory_iterator(root)) {
        if (!entry.is_directory() || isTemporary(entry.path())) continue;
        size_t dngs = 0;
        for (const auto& file : fs::directory_iterator(entry.path())) dngs += file.path().extension() == ".DNG";
        EXPECT_EQ(dngs, frames) << "a final-named folder short of frames: " << entry.path();
        EXPECT_TRUE(fs::exists(entry.path() / "manifest.txt")) << entry.path();
    }
}

class KilledExports : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override {
        const KindCase& c = GetParam();
        clip_ = dir_ / "shot.qvxc";
        if (c.kind == Kind::Clip) {
            // A large clip, written fast: one encoded frame repeated.
            const CINEMADNG_HEADER header = syntheticClipHeader(c.width, c.height);
            const auto plane =
                quorvex::tools::makeSyntheticPlane(SyntheticPattern::Noise, header, 0);
            quorvex::tools::QvxcClipWriter writer;
            ASSERT_TRUE(writer.open(clip_.string(), header)) << writer.error();
            const auto frame = writer.encoder().encode(plane.data(), nullptr);
            for (uint32_t i = 0; i < c.frames; ++i) ASSERT_TRUE(writer.appendBytes(frame));
            ASSERT_TRUE(writer.close());
        } else {
            planes_ =
                writeSyntheticClip(clip_, c.width, c.height, c.frames, SyntheticPattern::Noise);
            ASSERT_EQ(planes_.size(), c.frames);
        }
    }

    QStringList exportArgs(const fs::path& out) const {
        return {QStringLiteral("--headless-export"),
                QStringLiteral("--input"),
                qpath(clip_),
                QStringLiteral("--out"),
                qpath(out),
                QStringLiteral("--format"),
                QString::fromLatin1(GetParam().format)};
    }

    // Every file under root is a temporary or a complete output of the whole clip.
    void expectOnlyCompleteOutputs(const fs::path& root) {
        const KindCase& c = GetParam();
        const std::string source = readFileBytes(clip_);
        if (c.kind == Kind::Dng) expectNoFinalFolderShortOfFrames(root, c.frames);
        for (const fs::path& file : filesUnder(root)) {
            if (isScratch(file)) continue;
            SCOPED_TRACE(file.string());
            switch (c.kind) {
                case Kind::Dng: {
                    if (file.filename() == "manifest.txt") {
                        size_t frames = 0;
                        for (const auto& e : fs::directory_iterator(file.parent_path()))
                            frames += e.path().extension() == ".DNG";
                        EXPECT_EQ(frames, c.frames) << "a manifest beside an incomplete sequence";
                        break;
                    }
                    ASSERT_EQ(file.extension(), ".DNG");
                    const DngReadBack back = ReadDngWithLibRaw(file.string());
                    ASSERT_TRUE(back.ok) << back.error;
                    const size_t frame = dngFrameOf(file);
                    ASSERT_LT(frame, planes_.size());
                    EXPECT_TRUE(back.samples == planes_[frame]) << "samples differ";
                    break;
                }
                case Kind::Video: {
                    ASSERT_EQ(file.extension(), ".mov");
                    const VideoInfo info = ReadVideoInfo(file.string());
                    ASSERT_TRUE(info.opened);
                    EXPECT_EQ(info.packets, static_cast<int>(c.frames));
                    break;
                }
                case Kind::Clip: {
                    ASSERT_EQ(file.extension(), ".qvxc");
                    EXPECT_TRUE(readFileBytes(file) == source) << "not the whole range";
                    auto decoder = quorvex::core::CreateDecoderForSource(file.string());
                    ASSERT_TRUE(decoder && decoder->open(file.string()));
                    EXPECT_EQ(decoder->getFrameCount(), static_cast<long long>(c.frames));
                    decoder->close();
                    break;
                }
            }
        }
    }

    TempDir dir_;
    fs::path clip_;
    std::vector<quorvex::core::SampleBuffer> planes_;
};

TEST_P(KilledExports, LeaveNoIncompleteFileUnderAFinalName) {
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    // Killed at a moment: share 0, as soon as a new file appears; else once that share of a whole
    // export's bytes is written. Whenever the kill lands (a loaded machine may even let the export
    // finish first), every file under a final name must be complete.
    int landed = 0;
    const auto killAt = [&](double share, uint64_t wholeBytes) {
        SCOPED_TRACE(share);
        QProcess program;
        program.setProcessEnvironment(programEnvironment(dir_.path()));
        program.start(QStringLiteral(QUORVEX_PROGRAM_PATH), exportArgs(out));
        ASSERT_TRUE(program.waitForStarted(10000));
        const size_t filesBefore = exportFilesUnder(out);
        const uint64_t bytesWanted = bytesUnder(out) + static_cast<uint64_t>(share * static_cast<double>(wholeBytes));
        bool reached = false;
        while (!reached && !program.waitForFinished(1)) {
            reached = share == 0.0 ? exportFilesUnder(out) > filesBefore : bytesUnder(out) >= bytesWanted;
        }
        program.kill();  // SIGKILL
        program.waitForFinished(30000);
        if (reached && program.exitStatus() == QProcess::CrashExit) ++landed;
        expectOnlyCompleteOutputs(out);
    };

    killAt(0.0, 0);
    // The next export of the job runs beside the killed run's temporaries.
    const uint64_t before = bytesUnder(out);
    const ProgramResult again = runProgram(exportArgs(out), dir_.path());
    ASSERT_EQ(again.exitCode, 0) << again.log;
    expectOnlyCompleteOutputs(out);
    const uint64_t whole = bytesUnder(out) - before;
    killAt(0.5, whole);
    killAt(0.9, whole);
    EXPECT_GE(landed, 1) << "no kill landed while the export ran";
}

INSTANTIATE_TEST_SUITE_P(Kinds, KilledExports,
                         ::testing::Values(KindCase{"dng", Kind::Dng, 768, 384, 10},
                                           KindCase{"prores-hq", Kind::Video, 768, 432, 12},
                                           KindCase{"qvxc", Kind::Clip, 1024, 512, 40}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return std::string(info.param.kind == Kind::Dng     ? "Dng"
                                                : info.param.kind == Kind::Video ? "ProResHq"
                                                                                 : "Clip");
                         });

// Ctrl-C or SIGTERM during a DNG export: the run stops at the next frame, removes its temporary
// files and exits non-zero with "interrupted" on standard error; no folder under a final name
// is short of frames.
class InterruptedDngExport : public ::testing::TestWithParam<int> {
protected:
    static constexpr uint32_t kFrames = 10;

    void SetUp() override {
        clip_ = dir_ / "shot.qvxc";
        ASSERT_EQ(writeSyntheticClip(clip_, 768, 384, kFrames, SyntheticPattern::Noise).size(), kFrames);
    }

    QStringList exportArgs(const fs::path& out) const {
        return {QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(clip_),
                QStringLiteral("--out"), qpath(out), QStringLiteral("--format"), QStringLiteral("dng")};
    }

    TempDir dir_;
    fs::path clip_;
};

TEST_P(InterruptedDngExport, CancelsRemovesItsTemporariesAndSaysInterrupted) {
    const int signal = GetParam();
    const fs::path first = dir_ / "whole";
    fs::create_directories(first);
    const ProgramResult whole = runProgram(exportArgs(first), dir_.path());
    ASSERT_EQ(whole.exitCode, 0) << whole.log;
    const uint64_t wholeBytes = bytesUnder(first);

    // The same three moments as the killed runs: the first new file, half and nine tenths of the
    // bytes. A loaded machine may let the export finish before the signal lands.
    int landed = 0;
    int moment = 0;
    for (const double share : {0.0, 0.5, 0.9}) {
        SCOPED_TRACE(share);
        const fs::path out = dir_ / ("out" + std::to_string(moment));
        const fs::path logs = dir_ / ("logs" + std::to_string(moment++));
        fs::create_directories(out);
        fs::create_directories(logs);
        QProcess program;
        program.setProcessEnvironment(programEnvironment(logs));
        program.start(QStringLiteral(QUORVEX_PROGRAM_PATH), exportArgs(out));
        ASSERT_TRUE(program.waitForStarted(10000));
        bool reached = false;
        while (!reached && !program.waitForFinished(1)) {
            reached = share == 0.0 ? exportFilesUnder(out) > 0
                                   : bytesUnder(out) >= static_cast<uint64_t>(share * static_cast<double>(wholeBytes));
        }
        if (reached) ::kill(static_cast<pid_t>(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(60000));
        const QByteArray err = program.readAllStandardError();
        expectNoFinalFolderShortOfFrames(out, kFrames);
        bool temporaryLeft = false;
        for (const auto& entry : fs::recursive_directory_iterator(out)) temporaryLeft |= isTemporary(entry.path());
        EXPECT_FALSE(temporaryLeft) << "an interrupted run leaves no temporaries";
        if (!reached || (program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0)) continue;
        ++landed;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "the signal ended the run as a cancel";
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_TRUE(err.contains("quorvex: interrupted by ")) << err.toStdString();
    }
    EXPECT_GE(landed, 1) << "no signal landed while the export ran";
}

// A signal the calling shell set to be ignored (a script's background job, which the shell
// shields from Ctrl-C; nohup) stays ignored: the export runs to its end.
TEST_P(InterruptedDngExport, SignalIgnoredAtStartLeavesTheRunAlone) {
    const int signal = GetParam();
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    QProcess program;
    program.setProcessEnvironment(programEnvironment(dir_.path()));
    program.setChildProcessModifier([signal] { ::signal(signal, SIG_IGN); });
    program.start(QStringLiteral(QUORVEX_PROGRAM_PATH), exportArgs(out));
    ASSERT_TRUE(program.waitForStarted(10000));
    bool running = false;
    while (!running && !program.waitForFinished(1)) running = exportFilesUnder(out) > 0;
    if (running) ::kill(static_cast<pid_t>(program.processId()), signal);
    ASSERT_TRUE(program.waitForFinished(60000));
    const QByteArray err = program.readAllStandardError();
    EXPECT_TRUE(running) << "the export ended before the signal was sent";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(err.contains("interrupted")) << err.toStdString();
    size_t dngs = 0;
    for (const fs::path& file : filesUnder(out)) dngs += file.extension() == ".DNG" && !isTemporary(file);
    EXPECT_EQ(dngs, kFrames);
}

// A signal while the program starts, before its run is ready (sent when its first line reaches
// standard error, then a little later on each round): the run never begins and the process is
// never ended by the signal's default action; it exits 2 with "interrupted by <signal>" and
// nothing written. Should the run have begun first (a render, which cannot stop midway,
// finishes), its outputs are whole and it exits 0, telling the signal only with where its outputs
// are. The export and the render, several rounds each.
TEST_P(InterruptedDngExport, ASignalWhileTheProgramStartsStopsItBeforeTheRun) {
    const int signal = GetParam();
    const std::string interrupted =
        std::string("quorvex: interrupted by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + " (log: ";
    const struct {
        const char* name;
        std::function<QStringList(const fs::path&)> args;
    } modes[] = {
        {"export", [this](const fs::path& out) { return exportArgs(out); }},
        {"render",
         [this](const fs::path& out) {
             return QStringList{QStringLiteral("--headless-render"), QStringLiteral("--input"), qpath(clip_),
                                QStringLiteral("--render-output"), qpath(out / "frame.png")};
         }},
    };
    constexpr int kRounds = 8;
    for (const auto& mode : modes) {
        int stopped = 0;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(mode.name) + " round " + std::to_string(round));
            const fs::path run = dir_ / (std::string(mode.name) + std::to_string(round));
            const fs::path out = run / "out";
            fs::create_directories(out);
            QProcess program;
            program.setProcessEnvironment(programEnvironment(run));
            program.setReadChannel(QProcess::StandardError);
            program.start(QStringLiteral(QUORVEX_PROGRAM_PATH), mode.args(out));
            ASSERT_TRUE(program.waitForStarted(10000));
            ASSERT_TRUE(program.waitForReadyRead(30000)) << "no line on standard error";
            if (round > 0) QThread::msleep(static_cast<unsigned long>(5 * round));
            ::kill(static_cast<pid_t>(program.processId()), signal);
            ASSERT_TRUE(program.waitForFinished(60000));
            const QByteArray err = program.readAllStandardError();
            ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the signal's default action";
            if (program.exitCode() == 0) {
                if (err.contains("interrupted")) {
                    EXPECT_TRUE(err.contains("complete as")) << err.toStdString();
                }
                EXPECT_GE(exportFilesUnder(out), 1u) << "a run that succeeded wrote nothing";
                expectNoFinalFolderShortOfFrames(out, kFrames);
                continue;
            }
            ++stopped;
            EXPECT_EQ(program.exitCode(), 2);
            EXPECT_TRUE(err.contains(QByteArray::fromStdString(interrupted))) << err.toStdString();
            EXPECT_EQ(exportFilesUnder(out), 0u) << "an interrupted run wrote something";
        }
        // The first rounds' signals land long before any run could begin.
        EXPECT_GE(stopped, 1) << mode.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedDngExport, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Sigint" : "Sigterm");
                         });

QString artifactPath(const QString& name) {
    const QString folder = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR);
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

// A DNG as a raw developer shows it: LibRaw with the camera's white balance, in sRGB.
QImage developWithLibRaw(const fs::path& dng) {
    auto raw = std::make_unique<LibRaw>();
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_color = 1;
    raw->imgdata.params.output_bps = 8;
    if (raw->open_file(dng.c_str()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS ||
        raw->dcraw_process() != LIBRAW_SUCCESS) {
        return {};
    }
    int error = 0;
    libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
    if (image == nullptr) return {};
    const QImage developed =
        QImage(image->data, image->width, image->height, image->width * 3, QImage::Format_RGB888)
            .copy();
    LibRaw::dcraw_clear_mem(image);
    return developed;
}

QImage firstVideoFrame(const fs::path& video, const fs::path& png) {
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
         qpath(video), QStringLiteral("-frames:v"), QStringLiteral("1"), qpath(png)});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) return {};
    return QImage(qpath(png));
}

std::string checkBars(const QImage& image) {
    if (image.isNull()) return "no picture";
    return CheckDevelopedBars(
        [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            return DisplayRgb{c.redF(), c.greenF(), c.blueF()};
        },
        image.width(), image.height());
}

// The demo's clip and outputs: its DNG and its MP4 show the bars and the neutral ramp.
TEST(DemoOutputs, DngAndMp4ShowTheColourBars) {
    TempDir dir;
    const fs::path clip = dir / "sample.qvxc";
    ASSERT_FALSE(writeSyntheticClip(clip, 640, 360, 2, SyntheticPattern::Bars).empty());
    for (const char* format : {"dng", "mp4"}) {
        fs::create_directories(dir / format);
        const ProgramResult r = runProgram(
            {QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(clip),
             QStringLiteral("--out"), qpath(dir / format), QStringLiteral("--format"),
             QString::fromLatin1(format), QStringLiteral("--range-end"), QStringLiteral("0")},
            dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.log;
    }
    fs::path dng, mp4;
    for (const fs::path& file : filesUnder(dir / "dng")) {
        if (file.extension() == ".DNG") dng = file;
    }
    for (const fs::path& file : filesUnder(dir / "mp4")) mp4 = file;

    const QImage developed = developWithLibRaw(dng);
    ASSERT_FALSE(developed.isNull()) << dng;
    EXPECT_TRUE(developed.save(artifactPath(QStringLiteral("demo_frame_dng_preview.png"))));
    EXPECT_EQ(checkBars(developed), "");

    const QImage frame = firstVideoFrame(mp4, dir / "frame.png");
    ASSERT_FALSE(frame.isNull()) << mp4;
    EXPECT_TRUE(frame.save(artifactPath(QStringLiteral("demo_frame_mp4.png"))));
    EXPECT_EQ(checkBars(frame), "");
}

}  // namespace
