// Faults injected into the real program by a preloaded library, at the moment each needs: a job
// whose own folder cannot be made (under a folder whose name holds "space"), or whose free-space
// query fails, fails alone and the run goes on with the next clip; a finished sequence, video or
// trimmed clip that cannot be given its name, or whose flush fails, is kept, and the error says
// where and what is known of it (a trimmed clip whose comparison copy alone fails keeps its own
// name, and the error says where both are); an output that cannot be created fails in the
// system's words; a full disk or quota at a video's first write stops the run, other write errors
// fail their own job; a signal once an output is whole (a trimmed clip or sequence under its
// temporary name, a video whose encoder is closing) lets it be finished and named and says so,
// one before that cancels the run, and one while a job sets up (makes its GL context or temporary
// output, decodes its first frame, sets up its preview's development) stops it before its next
// set-up step; a signal once every output is final changes nothing; the environment is never
// changed once a thread runs; on a disk slow for one clip, each file's last progress line gives the
// time spent on that file, in a video format as in a DNG one, and the run's last line the run's.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/headless/fault_environment.h"
#include "tests/core/encoder/video_readback.h"
#include "tests/main/program_runner.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvex::test;

constexpr uint32_t kFrames = 3;

std::vector<std::string> failureLines(const ProgramResult& r) {
    std::vector<std::string> lines;
    for (const QByteArray& line : r.err.split('\n')) {
        if (line.startsWith("quorvex: ")) lines.push_back(line.toStdString());
    }
    return lines;
}

// The folders directly in root whose names begin with prefix.
std::vector<fs::path> foldersStartingWith(const fs::path& root, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_directory() && entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    }
    return found;
}

// The whole sequence: every frame and the manifest, nothing else.
void expectWholeSequence(const fs::path& folder) {
    size_t dngs = 0, others = 0;
    for (const auto& file : fs::directory_iterator(folder)) {
        if (file.path().extension() == ".DNG") ++dngs;
        else if (file.path().filename() != "manifest.txt") ++others;
    }
    EXPECT_EQ(dngs, kFrames) << folder;
    EXPECT_TRUE(fs::exists(folder / "manifest.txt")) << folder;
    EXPECT_EQ(others, 0u) << folder;
}

// The files directly in root whose names begin with prefix.
std::vector<fs::path> filesStartingWith(const fs::path& root, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    }
    return found;
}

const char* const kClips[] = {"first", "second"};

// One export of two small clips, "first.qvxc" then "second.qvxc", into out (made here) with one
// fault; more options may follow.
ProgramResult exportTwo(const TempDir& dir, const fs::path& out, const char* format,
                        const std::pair<QString, QString>& fault, const QStringList& more = {}) {
    QStringList args{QStringLiteral("--headless-export")};
    for (const char* clip : kClips) {
        const fs::path path = dir / (std::string(clip) + ".qvxc");
        EXPECT_EQ(writeSyntheticClip(path, 64, 32, kFrames).size(), kFrames);
        args << QStringLiteral("--input") << qpath(path);
    }
    fs::create_directories(out);
    args << QStringLiteral("--out") << qpath(out) << QStringLiteral("--format") << QString::fromLatin1(format) << more;
    return runProgram(args, dir.path(), faultEnvironment(dir.path(), {fault}));
}

// The line of a clip the full disk of an earlier one kept from starting.
void expectStoppedBefore(const std::string& line, const char* clip) {
    EXPECT_NE(line.find(std::string(clip) + ".qvxc: Not exported: the run stopped before this file"),
              std::string::npos)
        << line;
}

// One export of a small clip "shot.qvxc" into out (made here) with one fault.
ProgramResult exportShot(const TempDir& dir, const fs::path& out, const char* format,
                         const std::pair<QString, QString>& fault, uint32_t frames = kFrames) {
    const fs::path clip = dir / "shot.qvxc";
    EXPECT_EQ(writeSyntheticClip(clip, 64, 32, frames).size(), frames);
    fs::create_directories(out);
    return runProgram({QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(clip),
                       QStringLiteral("--out"), qpath(out), QStringLiteral("--format"), QString::fromLatin1(format)},
                      dir.path(), faultEnvironment(dir.path(), {fault}));
}

// A render of one frame of the small clip "shot.qvxc" to out/frame.png (made here) with one fault.
ProgramResult renderShot(const TempDir& dir, const fs::path& out, const std::pair<QString, QString>& fault) {
    const fs::path clip = dir / "shot.qvxc";
    EXPECT_EQ(writeSyntheticClip(clip, 64, 32, kFrames).size(), kFrames);
    fs::create_directories(out);
    return runProgram({QStringLiteral("--headless-render"), QStringLiteral("--input"), qpath(clip),
                       QStringLiteral("--render-output"), qpath(out / "frame.png")},
                      dir.path(), faultEnvironment(dir.path(), {fault}));
}

struct JobFaultCase {
    const char* name;
    const char* outFolder;  // under the test's folder
    const char* variable;
    std::string rule;
    const char* reason;  // a part of the first clip's failure line
};

void PrintTo(const JobFaultCase& c, std::ostream* os) { *os << c.name; }

class JobFault : public ::testing::TestWithParam<JobFaultCase> {};

// The first of two clips fails by its own fault, which is no full disk: it says why, and the
// second clip is exported.
TEST_P(JobFault, FailsItsOwnJobAndTheRunGoesOn) {
    const JobFaultCase& c = GetParam();
    TempDir dir;
    const fs::path out = dir / c.outFolder;
    const ProgramResult r =
        exportTwo(dir, out, "dng", {QString::fromLatin1(c.variable), QString::fromStdString(c.rule)});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 2) << r.log;
    const std::vector<std::string> lines = failureLines(r);
    ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
    EXPECT_NE(lines[0].find("first.qvxc: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("[FATAL_DISK]"), std::string::npos) << lines[0];
    EXPECT_TRUE(foldersStartingWith(out, "first").empty());
    const std::vector<fs::path> exported = foldersStartingWith(out, "second_");
    ASSERT_EQ(exported.size(), 1u) << "the second clip was not exported";
    expectWholeSequence(exported[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, JobFault,
    ::testing::Values(
        // "space" in a path says nothing of the disk.
        JobFaultCase{"FolderUnderWorkspace", "workspace2/out", "QUORVEX_FAULT_MKDIR",
                     std::to_string(ENAMETOOLONG) + ":first_", "File name too long"},
        JobFaultCase{"FreeSpaceQueryFails", "out", "QUORVEX_FAULT_STATVFS", std::to_string(EIO) + ":first_",
                     "Failed to query disk space"}),
    [](const ::testing::TestParamInfo<JobFaultCase>& info) { return std::string(info.param.name); });

// The sequence is whole but its folder cannot take its name (an error other than a taken name):
// the folder stays, under its temporary name, and the job's error says where.
TEST(SequenceFolderRename, FailureKeepsTheWholeSequenceAndSaysWhere) {
    TempDir dir;
    const fs::path out = dir / "out";
    const ProgramResult r = exportShot(
        dir, out, "dng", {QStringLiteral("QUORVEX_FAULT_RENAME_FOLDER"), QString::number(EIO) + ":"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 2) << r.log;
    const std::vector<fs::path> kept = foldersStartingWith(out, "shot_");
    ASSERT_EQ(kept.size(), 1u) << "the finished sequence is gone";
    EXPECT_NE(kept[0].filename().string().find(".part-"), std::string::npos) << kept[0];
    expectWholeSequence(kept[0]);
    const std::vector<std::string> lines = failureLines(r);
    ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
    EXPECT_NE(lines[0].find(kept[0].string()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Input/output error"), std::string::npos) << lines[0];
}

struct KeptOutputCase {
    const char* name;
    const char* format;
    const char* fault;   // the call that fails on every finished file: its rename or its flush
    int error;           // what it fails with
    const char* reason;  // a part of each failure line
    const char* known;   // what each line says of the kept file
    bool stopsRun;       // a full disk: the second clip never starts
    // A trimmed clip counted both ways (--qvxc-count-mode both) whose comparison copy alone meets
    // the fault: the clip itself keeps its name, and the line says where it is too.
    bool comparison = false;
};

void PrintTo(const KeptOutputCase& c, std::ostream* os) { *os << c.name; }

class KeptOutput : public ::testing::TestWithParam<KeptOutputCase> {};

constexpr const char* kRename = "QUORVEX_FAULT_RENAME_FILE";
constexpr const char* kFlush = "QUORVEX_FAULT_FSYNC";
constexpr const char* kWhole = "; the whole file is kept as ";
constexpr const char* kUnconfirmed = " but is not confirmed on disk";

// Each finished video or trimmed clip whose final name cannot be given (an error other than a
// taken name, or no free "_g<n>" name left), or whose flush to disk fails, stays under its
// temporary name, and its one failure line says where and what is known of it. A full disk still
// stops the run.
TEST_P(KeptOutput, FinishedFileWhoseNameFailsIsKeptAndTheErrorSaysWhere) {
    const KeptOutputCase& c = GetParam();
    TempDir dir;
    const fs::path out = dir / "out";
    const QString rule = QString::number(c.error) + (c.comparison ? ":.decoder.qvxc.part-" : ":.part-");
    const ProgramResult r =
        exportTwo(dir, out, c.format, {QString::fromLatin1(c.fault), rule},
                  c.comparison ? QStringList{QStringLiteral("--qvxc-count-mode"), QStringLiteral("both")} : QStringList{});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 2) << r.log;
    const std::vector<std::string> lines = failureLines(r);
    ASSERT_EQ(lines.size(), 2u) << r.err.toStdString();
    for (size_t i = 0; i < 2; ++i) {
        const std::string clip = kClips[i];
        std::vector<fs::path> kept, named;
        for (const fs::path& file : filesStartingWith(out, clip + "_"))
            (file.filename().string().find(".part-") != std::string::npos ? kept : named).push_back(file);
        if (c.stopsRun && i == 1) {
            EXPECT_TRUE(kept.empty() && named.empty());
            expectStoppedBefore(lines[i], kClips[i]);
            continue;
        }
        ASSERT_EQ(kept.size(), 1u) << "the finished " << clip << " is gone: " << lines[i];
        ASSERT_EQ(named.size(), c.comparison ? 1u : 0u) << lines[i];
        if (std::string(c.format) == "qvxc") {
            EXPECT_EQ(readFileBytes(kept[0]), readFileBytes(dir / (clip + ".qvxc"))) << kept[0];
        } else {
            EXPECT_EQ(ReadVideoInfo(kept[0].string()).packets, static_cast<int>(kFrames)) << kept[0];
        }
        EXPECT_NE(lines[i].find(clip + ".qvxc: "), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(kept[0].string()), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(c.reason), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(c.known), std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].find("[FATAL_DISK]"), std::string::npos) << lines[i];
        if (c.comparison) {
            EXPECT_NE(kept[0].filename().string().find(".decoder.qvxc.part-"), std::string::npos) << kept[0];
            EXPECT_EQ(readFileBytes(named[0]), readFileBytes(dir / (clip + ".qvxc"))) << named[0];
            EXPECT_NE(lines[i].find(named[0].string()), std::string::npos) << lines[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Renames, KeptOutput,
    ::testing::Values(KeptOutputCase{"VideoIoError", "h264", kRename, EIO, "Input/output error", kWhole, false},
                      KeptOutputCase{"ClipIoError", "qvxc", kRename, EIO, "Input/output error", kWhole, false},
                      KeptOutputCase{"VideoFullDisk", "h264", kRename, ENOSPC, "No space left on device", kWhole, true},
                      KeptOutputCase{"ClipFullDisk", "qvxc", kRename, ENOSPC, "No space left on device", kWhole, true},
                      KeptOutputCase{"VideoNoFreeName", "h264", kRename, EEXIST, "No free name", kWhole, false},
                      KeptOutputCase{"ClipNoFreeName", "qvxc", kRename, EEXIST, "No free name", kWhole, false},
                      KeptOutputCase{"ComparisonIoError", "qvxc", kRename, EIO, "Input/output error", kWhole, false,
                                     true},
                      KeptOutputCase{"ComparisonFullDisk", "qvxc", kRename, ENOSPC, "No space left on device", kWhole,
                                     true, true}),
    [](const ::testing::TestParamInfo<KeptOutputCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Flushes, KeptOutput,
    ::testing::Values(KeptOutputCase{"VideoIoError", "h264", kFlush, EIO, "Input/output error", kUnconfirmed, false},
                      KeptOutputCase{"ClipIoError", "qvxc", kFlush, EIO, "Input/output error", kUnconfirmed, false},
                      KeptOutputCase{"VideoFullDisk", "h264", kFlush, ENOSPC, "No space left on device",
                                     kUnconfirmed, true},
                      KeptOutputCase{"ClipFullDisk", "qvxc", kFlush, ENOSPC, "No space left on device", kUnconfirmed,
                                     true}),
    [](const ::testing::TestParamInfo<KeptOutputCase>& info) { return std::string(info.param.name); });

// A run of two clips whose first failed with reason: its line says so in the system's words and
// names no internal tag, nothing of it is left, and a full disk (stopsRun) stopped the run before
// the second clip while any other error failed the first job alone.
void expectFirstFailedAndSecondTold(const ProgramResult& r, const fs::path& out, const char* reason, bool stopsRun) {
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 2) << r.log;
    const std::vector<std::string> lines = failureLines(r);
    ASSERT_EQ(lines.size(), stopsRun ? 2u : 1u) << r.err.toStdString();
    EXPECT_NE(lines[0].find("first.qvxc: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("[FATAL_DISK]"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("the disk is full") != std::string::npos, stopsRun) << lines[0];
    EXPECT_TRUE(filesStartingWith(out, "first").empty()) << "an unfinished output is removed";
    const std::vector<fs::path> second = filesStartingWith(out, "second_");
    if (stopsRun) {
        expectStoppedBefore(lines[1], "second");
        EXPECT_TRUE(second.empty());
    } else {
        EXPECT_EQ(second.size(), 1u) << "the second clip was not exported";
    }
}

struct CreateCase {
    const char* name;
    const char* format;
    int error;           // what creating the first clip's output fails with
    const char* reason;  // a part of its failure line
    bool stopsRun;       // a full disk: the second clip never starts
};

void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

class OutputCreate : public ::testing::TestWithParam<CreateCase> {};

// The first clip's output cannot be created: its line says why in the system's words, nothing of
// it is left, and a full disk stops the run while any other error fails that job alone.
TEST_P(OutputCreate, FailureSaysWhyInTheSystemsWords) {
    const CreateCase& c = GetParam();
    TempDir dir;
    const fs::path out = dir / "out";
    const ProgramResult r =
        exportTwo(dir, out, c.format, {QStringLiteral("QUORVEX_FAULT_CREATE"), QString::number(c.error) + ":/first_"});
    expectFirstFailedAndSecondTold(r, out, c.reason, c.stopsRun);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, OutputCreate,
    ::testing::Values(CreateCase{"ClipNoPermission", "qvxc", EACCES, "Permission denied", false},
                      CreateCase{"ClipFullDisk", "qvxc", ENOSPC, "No space left on device", true},
                      CreateCase{"VideoNoPermission", "h264", EACCES, "Permission denied", false}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

struct VideoWriteCase {
    const char* name;
    int error;           // what every write to the first clip's video fails with
    const char* reason;  // a part of its failure line
    bool stopsRun;       // a full disk or quota: the second clip never starts
};

void PrintTo(const VideoWriteCase& c, std::ostream* os) { *os << c.name; }

class VideoWrite : public ::testing::TestWithParam<VideoWriteCase> {};

// The first clip's video cannot be written from its first byte on: the line says why in the
// system's words; a full disk or quota stops the run, any other error fails that job alone.
TEST_P(VideoWrite, FailureAtTheFirstWriteIsToldByItsKind) {
    const VideoWriteCase& c = GetParam();
    TempDir dir;
    const fs::path out = dir / "out";
    const ProgramResult r =
        exportTwo(dir, out, "h264", {QStringLiteral("QUORVEX_FAULT_WRITE"), QString::number(c.error) + ":first_"});
    expectFirstFailedAndSecondTold(r, out, c.reason, c.stopsRun);
    const std::vector<fs::path> second = filesStartingWith(out, "second_");
    if (!c.stopsRun && second.size() == 1u) {
        EXPECT_EQ(ReadVideoInfo(second[0].string()).packets, static_cast<int>(kFrames)) << second[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, VideoWrite,
    ::testing::Values(VideoWriteCase{"QuotaStopsTheRun", EDQUOT, "Disk quota exceeded", true},
                      VideoWriteCase{"FullDiskStopsTheRun", ENOSPC, "No space left on device", true},
                      VideoWriteCase{"FileTooLargeFailsItsJob", EFBIG, "File too large", false},
                      VideoWriteCase{"IoErrorFailsItsJob", EIO, "Input/output error", false}),
    [](const ::testing::TestParamInfo<VideoWriteCase>& info) { return std::string(info.param.name); });

// The one entry in out: the run's output under its final name (a file, or a sequence's folder).
fs::path onlyOutput(const fs::path& out) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(out)) entries.push_back(entry.path());
    EXPECT_EQ(entries.size(), 1u) << "expected the finished output alone in " << out;
    return entries.empty() ? fs::path() : entries[0];
}

// The output is whole and named; what it holds is the small clip's, whole.
void expectWholeOutput(const fs::path& output, const std::string& format, const fs::path& clip) {
    EXPECT_EQ(output.filename().string().find(".part-"), std::string::npos) << output;
    if (format == "dng") {
        expectWholeSequence(output);
    } else if (format == "qvxc") {
        EXPECT_TRUE(readFileBytes(output) == readFileBytes(clip)) << output;
    } else {
        const VideoInfo info = ReadVideoInfo(output.string());
        ASSERT_TRUE(info.opened) << output;
        EXPECT_EQ(info.packets, static_cast<int>(kFrames)) << output;
    }
}

// A signal came while the run's last output was being finished: the output is whole and named,
// the run exits 0, and standard error and the log say so in one line, never "cancelling".
void expectLastOutputFinished(const ProgramResult& r, const fs::path& out, const std::string& format,
                              const fs::path& clip, const std::string& signal) {
    ASSERT_TRUE(r.finished);
    ASSERT_NE(r.log.find("interrupted by " + signal), std::string::npos) << "the signal did not land";
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const fs::path output = onlyOutput(out);
    expectWholeOutput(output, format, clip);
    const std::string said = "interrupted by " + signal +
                             " while the last output was being finished; it is complete as " + output.string();
    const std::vector<std::string> lines = failureLines(r);
    ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
    EXPECT_EQ(lines[0], "quorvex: " + said);
    EXPECT_NE(r.log.find("HeadlessExportRunner: " + said), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("cancelling"), std::string::npos) << r.log;
}

class InterruptAtDrain : public ::testing::TestWithParam<const char*> {};

// Ctrl-C lands while the encoder drains its last frames: the run finishes the file it was
// closing, keeps it, exits 0 (every clip exported) and says the signal came as it finished.
TEST_P(InterruptAtDrain, KeepsTheFinishedVideoAndReportsItExported) {
    TempDir dir;
    const fs::path out = dir / "out";
    const ProgramResult r = exportShot(dir, out, GetParam(),
                                       {QStringLiteral("QUORVEX_FAULT_SIGNAL_AT_DRAIN"), QString::number(SIGINT)});
    expectLastOutputFinished(r, out, GetParam(), dir / "shot.qvxc", "SIGINT");
}

INSTANTIATE_TEST_SUITE_P(Formats, InterruptAtDrain, ::testing::Values("h264", "h265", "prores-hq"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

enum class AtSignal {
    FinishesTheLast,         // the last output was whole: it is named, exit 0
    FinishesAndStopsTheRun,  // the first of two was whole: it is named, the second never runs, exit 2
    Cancels,                 // the output was not whole yet: the run is cancelled, nothing is named
};

struct SignalAtTheEndCase {
    const char* name;
    const char* format;
    const char* variable;  // the fault library's signal rule and the moment it names
    const char* where;     // the text of the rename the rule names; null for the encoder's drain
    AtSignal outcome;
    uint32_t frames = kFrames;  // of each clip
};

void PrintTo(const SignalAtTheEndCase& c, std::ostream* os) { *os << c.name; }

class SignalAtTheEnd : public ::testing::TestWithParam<SignalAtTheEndCase> {};

// SIGTERM at the last moment of an output, held there until the program has taken it: once the
// output is whole it is finished and named, and what the run does and says agree.
TEST_P(SignalAtTheEnd, WhatTheRunDoesAndSaysAgree) {
    const SignalAtTheEndCase& c = GetParam();
    TempDir dir;
    const fs::path out = dir / "out";
    QString rule = QString::number(SIGTERM);
    if (c.where != nullptr) rule += QStringLiteral(":") + QString::fromLatin1(c.where);
    const std::pair<QString, QString> fault{QString::fromLatin1(c.variable), rule};
    if (c.outcome == AtSignal::FinishesTheLast) {
        const ProgramResult r = exportShot(dir, out, c.format, fault, c.frames);
        expectLastOutputFinished(r, out, c.format, dir / "shot.qvxc", "SIGTERM");
        return;
    }
    const bool two = c.outcome == AtSignal::FinishesAndStopsTheRun;
    const ProgramResult r =
        two ? exportTwo(dir, out, c.format, fault) : exportShot(dir, out, c.format, fault, c.frames);
    ASSERT_TRUE(r.finished);
    ASSERT_NE(r.log.find("interrupted by SIGTERM"), std::string::npos) << "the signal did not land";
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    const std::vector<std::string> lines = failureLines(r);
    ASSERT_EQ(lines.size(), two ? 2u : 1u) << r.err.toStdString();
    EXPECT_EQ(lines.back().rfind("quorvex: interrupted by SIGTERM (log: ", 0), 0u) << lines.back();
    if (!two) {
        EXPECT_TRUE(fs::is_empty(out)) << "nothing of a cancelled output stays";
        EXPECT_NE(r.log.find("interrupted by SIGTERM; cancelling the run"), std::string::npos) << r.log;
        return;
    }
    const fs::path first = onlyOutput(out);
    EXPECT_EQ(first.filename().string().rfind("first_", 0), 0u) << first;
    expectWholeOutput(first, c.format, dir / "first.qvxc");
    EXPECT_EQ(lines[0], "quorvex: " + (dir / "first.qvxc").string() +
                            ": the signal came while its output was being finished; it is complete as " +
                            first.string());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SignalAtTheEnd,
    ::testing::Values(
        SignalAtTheEndCase{"TrimmedClipWholeUnderItsTemporaryName", "qvxc", "QUORVEX_FAULT_SIGNAL_AT_RENAME_FILE",
                           ".qvxc.part-", AtSignal::FinishesTheLast},
        SignalAtTheEndCase{"EverySequenceFrameInItsTemporaryFolder", "dng", "QUORVEX_FAULT_SIGNAL_AT_RENAME_FOLDER",
                           "", AtSignal::FinishesTheLast},
        SignalAtTheEndCase{"VideoEncoderClosing", "prores-hq", "QUORVEX_FAULT_SIGNAL_AT_DRAIN", nullptr,
                           AtSignal::FinishesTheLast},
        SignalAtTheEndCase{"FirstOfTwoClipsWhole", "qvxc", "QUORVEX_FAULT_SIGNAL_AT_RENAME_FILE", "/first_",
                           AtSignal::FinishesAndStopsTheRun},
        // The last frame is being written: it and those before it are finished either way.
        SignalAtTheEndCase{"LastSequenceFrameBeingNamed", "dng", "QUORVEX_FAULT_SIGNAL_AT_RENAME_FILE",
                           "_00000002.DNG.part-", AtSignal::FinishesTheLast},
        // The first frame is being named while later ones still wait for their turn (never more
        // than four frames are in hand at once): the sequence stops there.
        SignalAtTheEndCase{"FirstOfSixSequenceFramesBeingNamed", "dng", "QUORVEX_FAULT_SIGNAL_AT_RENAME_FILE",
                           "_00000000.DNG.part-", AtSignal::Cancels, 6}),
    [](const ::testing::TestParamInfo<SignalAtTheEndCase>& info) { return std::string(info.param.name); });

struct SignalDuringSetUpCase {
    const char* name;
    const char* format;
    const char* variable;  // the fault library's signal rule and the moment it names
    const char* where;     // the text of the creation or read the rule names; null for the GL context
    bool previews;         // a sequence's embedded previews, developed from its first frame
    bool framesRead;       // large frames (1024x512), read from the file, not mapped
    const char* stopped;   // what the log says of the step the job stopped before; null: not told
    const char* later;     // a log line of a later set-up step, which must not run
};

void PrintTo(const SignalDuringSetUpCase& c, std::ostream* os) { *os << c.name; }

class SignalDuringSetUp : public ::testing::TestWithParam<SignalDuringSetUpCase> {};

// SIGTERM while an export sets up, held there until the program has taken it: the job looks at
// the cancel before its next set-up step and stops there, as any cancel does, and leaves nothing.
TEST_P(SignalDuringSetUp, StopsTheJobBeforeItsNextStep) {
    const SignalDuringSetUpCase& c = GetParam();
    TempDir dir;
    const fs::path clip = dir / "shot.qvxc";
    ASSERT_EQ(writeSyntheticClip(clip, c.framesRead ? 1024 : 64, c.framesRead ? 512 : 32, kFrames).size(), kFrames);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    QString rule = QString::number(SIGTERM);
    if (c.where != nullptr) rule += QStringLiteral(":") + QString::fromLatin1(c.where);
    const ProgramResult r = runProgram(
        {QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(clip), QStringLiteral("--out"), qpath(out),
         QStringLiteral("--format"), QString::fromLatin1(c.format)},
        dir.path(),
        faultEnvironment(dir.path(), {{QString::fromLatin1(c.variable), rule},
                                      {QStringLiteral("QUORVEX_DNG_VADO_PREVIEW"),
                                       c.previews ? QStringLiteral("1") : QStringLiteral("0")},
                                      {QStringLiteral("QUORVEX_MMAP"),
                                       c.framesRead ? QStringLiteral("0") : QStringLiteral("1")}}));
    ASSERT_TRUE(r.finished);
    ASSERT_NE(r.log.find("interrupted by SIGTERM; cancelling the run"), std::string::npos) << "the signal did not land";
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    const std::vector<std::string> lines = failureLines(r);
    ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
    EXPECT_EQ(lines[0].rfind("quorvex: interrupted by SIGTERM (log: ", 0), 0u) << lines[0];
    if (c.stopped != nullptr) {
        EXPECT_NE(r.log.find(c.stopped), std::string::npos) << r.log;
    }
    EXPECT_EQ(r.log.find(c.later), std::string::npos) << "a later set-up step ran: " << c.later;
    EXPECT_TRUE(fs::is_empty(out)) << "nothing of a cancelled output stays";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SignalDuringSetUp,
    ::testing::Values(
        // The GL context is a video's first step: the clip is not opened.
        SignalDuringSetUpCase{"VideoGLContext", "h264", "QUORVEX_FAULT_SIGNAL_AT_GL_CONTEXT", nullptr, false, false,
                              "VideoExporter: cancelled during set-up, before opening the clip",
                              "VideoExporter: creating persistentDecoderAdapter"},
        SignalDuringSetUpCase{"VideoTemporaryFile", "prores-hq", "QUORVEX_FAULT_SIGNAL_AT_CREATE", ".part-", false,
                              false, "VideoExporter: cancelled during set-up, before opening the encoder",
                              "VideoExporter: encoder started"},
        // The first frame is decoded, but not developed. It is decoded on a thread of its own:
        // the render loop sees the cancel before it waits for the frame, or once it has it.
        SignalDuringSetUpCase{"VideoFirstFrame", "prores-hq", "QUORVEX_FAULT_SIGNAL_AT_FRAME_READ", "shot.qvxc", false,
                              true, nullptr, "FragmentISPStrategy: ISP packed params"},
        // The sequence's folder: no disk check and no frame decoded.
        SignalDuringSetUpCase{"SequenceFolder", "dng", "QUORVEX_FAULT_SIGNAL_AT_CREATE", ".part-", false, false,
                              "DngExporter: cancelled during set-up, before checking the free space",
                              "reason=startup-minimum-reserve"},
        // The first frame is decoded: no development is set up for its preview.
        SignalDuringSetUpCase{"SequenceFirstFrame", "dng", "QUORVEX_FAULT_SIGNAL_AT_FRAME_READ", "shot.qvxc", true,
                              true, "DngExporter: cancelled during set-up, before correcting the first frame",
                              "RawISPProcessorGL: created textures"},
        // The preview's development, set up once the first frame is decoded: that frame is
        // neither developed nor written.
        SignalDuringSetUpCase{"SequencePreviewDevelopment", "dng", "QUORVEX_FAULT_SIGNAL_AT_GL_CONTEXT", nullptr, true,
                              false, "DngExporter: cancelled during set-up, before rendering the first preview",
                              "FragmentISPStrategy: ISP packed params"}),
    [](const ::testing::TestParamInfo<SignalDuringSetUpCase>& info) { return std::string(info.param.name); });

// The reader of standard error is gone when the signal comes (a pipeline's reader ended by the
// same Ctrl-C): the line saying the clip was finished cannot be read, yet the run ends as it
// finished (exit 0, the clip named) instead of being ended by the broken pipe.
TEST(SignalAtTheEndWithNobodyReading, TheRunStillEndsAsItFinished) {
    TempDir dir;
    const fs::path clip = dir / "shot.qvxc";
    ASSERT_EQ(writeSyntheticClip(clip, 64, 32, kFrames).size(), kFrames);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // Standard error goes into a pipe whose only reader is this test.
    const fs::path errPipe = dir / "stderr";
    ASSERT_EQ(::mkfifo(errPipe.c_str(), 0600), 0);
    struct Reader {
        int fd = -1;
        void close() {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        ~Reader() { close(); }
    } reader{::open(errPipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    ASSERT_GE(reader.fd, 0);
    QProcess program;
    program.setStandardErrorFile(qpath(errPipe));
    // As a shell starts it: a broken pipe would end it (QProcess's own children ignore it).
    program.setChildProcessModifier([] { ::signal(SIGPIPE, SIG_DFL); });
    startProgram(program,
                 {QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(clip), QStringLiteral("--out"),
                  qpath(out), QStringLiteral("--format"), QStringLiteral("qvxc")},
                 dir.path(),
                 faultEnvironment(dir.path(), {{QStringLiteral("QUORVEX_FAULT_SIGNAL_AT_RENAME_FILE"),
                                                QString::number(SIGINT) + QStringLiteral(":.qvxc.part-")}}));
    ASSERT_TRUE(program.waitForStarted(10000));
    // Its start-up lines are read to their last line's end; then the reader goes, before the clip
    // is whole.
    std::string startLines;
    auto lastStartLineRead = [&startLines] {
        const size_t last = startLines.find("[crashpad] init success");
        return last != std::string::npos && startLines.find('\n', last) != std::string::npos;
    };
    while (!lastStartLineRead()) {
        pollfd ready{reader.fd, POLLIN, 0};
        ASSERT_GT(::poll(&ready, 1, 30000), 0) << startLines;
        char chunk[4096];
        const ssize_t n = ::read(reader.fd, chunk, sizeof(chunk));
        if (n > 0) startLines.append(chunk, static_cast<size_t>(n));
        ASSERT_NE(n, 0) << "standard error closed: " << startLines;
    }
    reader.close();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the broken pipe";
    EXPECT_EQ(program.exitCode(), 0);
    expectWholeOutput(onlyOutput(out), "qvxc", clip);
    EXPECT_NE(readFileBytes(dir / "quorvex.log").find("it is complete as"), std::string::npos);
}

// A signal that comes once every output is final, while the program ends (sent from its exit
// handlers): it no longer turns the finished run into a failure; the outputs stay, exit 0, no
// "interrupted" line. The export and the render, with SIGINT and SIGTERM.
TEST(SignalAfterTheRun, LeavesTheFinishedRunSucceeded) {
    for (const char* mode : {"export", "render"}) {
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(mode) + " " + std::to_string(signal));
            TempDir dir;
            const fs::path out = dir / "out";
            const std::pair<QString, QString> fault{QStringLiteral("QUORVEX_FAULT_SIGNAL_AT_EXIT"),
                                                    QString::number(signal)};
            const ProgramResult r =
                std::string(mode) == "export" ? exportShot(dir, out, "dng", fault) : renderShot(dir, out, fault);
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.exitCode, 0) << "ended by the late signal (-1) or failed: " << r.err.toStdString();
            EXPECT_TRUE(failureLines(r).empty()) << r.err.toStdString();
            if (std::string(mode) == "export") {
                const std::vector<fs::path> sequences = foldersStartingWith(out, "shot_");
                ASSERT_EQ(sequences.size(), 1u);
                expectWholeSequence(sequences[0]);
            } else {
                EXPECT_TRUE(fs::exists(out / "frame.png"));
            }
        }
    }
}

// The program settles its environment before it starts any thread: a change made while another
// thread runs can pull the table from under that thread's getenv (a crash once in thousands of
// starts). The fault library ends the program at such a change; every run mode must get through.
// Without a display, as scripts run it, where the program chooses its headless Qt platform.
TEST(ProgramStart, ChangesNoEnvironmentOnceAThreadRuns) {
    const std::pair<QString, QString> fault{QStringLiteral("QUORVEX_FAULT_ENVIRONMENT_AMONG_THREADS"),
                                            QStringLiteral("1")};
    for (const char* mode : {"export", "render"}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const fs::path out = dir / "out";
        const ProgramResult r =
            std::string(mode) == "export" ? exportShot(dir, out, "dng", fault) : renderShot(dir, out, fault);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.err.indexOf("fault library:"), -1) << r.err.toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
}

// A render output that cannot be written (the disk filled as it was saved) fails the render with
// the system's reason, and no file is left under its name, whole or in part: the statistics, and
// the image, which an existing file keeps its place for.
TEST(RenderOutputWrite, FailureSaysWhyAndLeavesNoFile) {
    const struct {
        const char* folder;  // the one whose writes fail
        const char* failure;
        bool earlierImage;  // an image of an earlier run is there
    } rows[] = {
        {"stats", "Failed to write render stats: ", false},
        {"image", "Failed to save output image: ", false},
        {"image", "Failed to save output image: ", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.folder) + (row.earlierImage ? " over an earlier image" : ""));
        TempDir dir;
        const fs::path clip = dir / "shot.qvxc";
        ASSERT_EQ(writeSyntheticClip(clip, 64, 32, kFrames).size(), kFrames);
        // Folders of their own: the outputs are written to files with no name of their own yet.
        const fs::path image = dir / "image" / "frame.png";
        const fs::path stats = dir / "stats" / "stats.json";
        fs::create_directories(image.parent_path());
        fs::create_directories(stats.parent_path());
        if (row.earlierImage) dir.writeFile("image/frame.png", "earlier");
        const fs::path failing = dir / row.folder;
        const ProgramResult r = runProgram(
            {QStringLiteral("--headless-render"), QStringLiteral("--input"), qpath(clip),
             QStringLiteral("--render-output"), qpath(image), QStringLiteral("--render-stats"), qpath(stats)},
            dir.path(),
            faultEnvironment(dir.path(), {{QStringLiteral("QUORVEX_FAULT_WRITE"),
                                           QString::number(ENOSPC) + ":/" + QString::fromLatin1(row.folder) + "/"}}));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        const std::vector<std::string> lines = failureLines(r);
        ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
        const fs::path output = failing == stats.parent_path() ? stats : image;
        EXPECT_NE(lines[0].find(row.failure + output.string() + ": No space left on device"), std::string::npos)
            << lines[0];
        EXPECT_TRUE(fs::is_empty(stats.parent_path()));
        if (row.earlierImage) {
            EXPECT_EQ(readFileBytes(image), "earlier");
            EXPECT_EQ(filesUnder(image.parent_path()).size(), 1u);
        } else if (failing == image.parent_path()) {
            EXPECT_TRUE(fs::is_empty(image.parent_path()));
        }
    }
}

}  // namespace

namespace {

// The lines of a run's log, each with the moment it was logged (milliseconds).
std::vector<std::pair<qint64, std::string>> timedLogLines(const std::string& log) {
    std::vector<std::pair<qint64, std::string>> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const QDateTime at = QDateTime::fromString(QString::fromStdString(line.substr(0, 23)),
                                                   QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (at.isValid()) lines.emplace_back(at.toMSecsSinceEpoch(), line);
    }
    return lines;
}

// Three clips, the first slow to read (as from a slow disk), exported to H.264 in one run: the last
// "[file]" line of each clip gives the seconds spent on that clip, at most the time from the
// manager's start on it to its completion, not the run's time when it ended.
TEST(SlowDisk, EachFilesLastProgressLineGivesItsOwnTime) {
    TempDir dir;
    // Frames of the slow clip larger than the stream's buffer: one slow read each.
    const char* const clips[] = {"slowread", "quick", "quicker"};
    const uint32_t widths[] = {1024, 64, 64};
    const uint32_t frames[] = {10, 6, 3};
    QStringList args{QStringLiteral("--headless-export")};
    for (size_t i = 0; i < 3; ++i) {
        const fs::path path = dir / (std::string(clips[i]) + ".qvxc");
        ASSERT_EQ(writeSyntheticClip(path, widths[i], widths[i] / 2, frames[i]).size(), frames[i]);
        args << QStringLiteral("--input") << qpath(path);
    }
    const fs::path out = dir / "out";
    fs::create_directories(out);
    args << QStringLiteral("--out") << qpath(out) << QStringLiteral("--format") << QStringLiteral("h264");
    const ProgramResult r = runProgram(
        args, dir.path(),
        faultEnvironment(dir.path(), {{QStringLiteral("QUORVEX_FAULT_SLOW_READ"), QStringLiteral("300:slowread")},
                                      {QStringLiteral("QUORVEX_MMAP"), QStringLiteral("0")}}));
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // Per file: when the manager started on it, when the runner heard it was done, and the
    // seconds of the runner's last "[file]" line before that.
    std::map<int, qint64> began, ended;
    std::map<int, int> lastSeconds;
    int lastLineSeconds = -1;
    const QRegularExpression elapsed(QStringLiteral("HeadlessExportRunner: \\[file\\] .* elapsed=(\\d+) "));
    const QRegularExpression done(QStringLiteral("HeadlessExportRunner: done file=(\\d+) success=1"));
    for (const auto& [at, line] : timedLogLines(r.log)) {
        const QString text = QString::fromStdString(line);
        for (int i = 0; i < 3; ++i) {
            if (line.find("ExportManager: preparing decoder for path=") != std::string::npos &&
                line.find(std::string(clips[i]) + ".qvxc") != std::string::npos)
                began[i] = at;
        }
        if (const auto m = elapsed.match(text); m.hasMatch()) lastLineSeconds = m.captured(1).toInt();
        if (const auto m = done.match(text); m.hasMatch()) {
            ended[m.captured(1).toInt()] = at;
            lastSeconds[m.captured(1).toInt()] = lastLineSeconds;
        }
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(clips[i]);
        ASSERT_EQ(began.count(i), 1u) << r.log;
        ASSERT_EQ(ended.count(i), 1u) << r.log;
        // The log gives whole milliseconds.
        EXPECT_LE(lastSeconds[i] * 1000, ended[i] - began[i] + 1) << "the run's time, not the file's";
    }
    EXPECT_GE(lastSeconds[0], 2) << "the slow clip counts its slow reads";
    EXPECT_LT(lastSeconds[2], lastSeconds[0]);
}

// One slow clip exported alone, in a video and a DNG format: the last "[file]" line gives the
// seconds spent on the clip, the last "[all]" line the run's; each counts the clip's slow reads
// and is at most the time from its start to that line.
class SlowClipLastLines : public ::testing::TestWithParam<const char*> {};

TEST_P(SlowClipLastLines, GiveTheClipsAndTheRunsSeconds) {
    TempDir dir;
    // Six frames larger than the stream's buffer: one slow read each, 2.4 s in all.
    constexpr uint32_t kSlowFrames = 6;
    const fs::path clip = dir / "slowread.qvxc";
    ASSERT_EQ(writeSyntheticClip(clip, 1024, 512, kSlowFrames).size(), kSlowFrames);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const ProgramResult r = runProgram(
        {QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(clip),
         QStringLiteral("--out"), qpath(out), QStringLiteral("--format"),
         QString::fromLatin1(GetParam())},
        dir.path(),
        faultEnvironment(dir.path(),
                         {{QStringLiteral("QUORVEX_FAULT_SLOW_READ"), QStringLiteral("400:slowread")},
                          {QStringLiteral("QUORVEX_MMAP"), QStringLiteral("0")}}));
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // When the run and the clip began, and the last line of each kind before the clip was done.
    qint64 runBegan = -1, clipBegan = -1, clipDone = -1, allAt = -1;
    QString fileLine, allLine;
    int fileSeconds = -1, allSeconds = -1;
    const QRegularExpression progress(
        QStringLiteral("HeadlessExportRunner: (\\[(file|all)\\] .* elapsed=(\\d+) .*)$"));
    for (const auto& [at, line] : timedLogLines(r.log)) {
        const QString text = QString::fromStdString(line);
        if (text.contains(QStringLiteral("HeadlessExportRunner: start format="))) runBegan = at;
        if (text.contains(QStringLiteral("ExportManager: preparing decoder for path="))) clipBegan = at;
        if (text.contains(QStringLiteral("HeadlessExportRunner: done file=0 success=1"))) clipDone = at;
        const auto m = progress.match(text);
        if (!m.hasMatch() || clipDone >= 0) continue;
        if (m.captured(2) == QLatin1String("file")) {
            fileLine = m.captured(1);
            fileSeconds = m.captured(3).toInt();
        } else {
            allLine = m.captured(1);
            allSeconds = m.captured(3).toInt();
            allAt = at;
        }
    }
    ASSERT_GE(runBegan, 0) << r.log;
    ASSERT_GE(clipBegan, 0) << r.log;
    ASSERT_GE(clipDone, 0) << r.log;
    ASSERT_TRUE(fileLine.startsWith(QStringLiteral("[file] 100% 6/6 "))) << fileLine.toStdString();
    ASSERT_TRUE(allLine.startsWith(QStringLiteral("[all] 100% "))) << allLine.toStdString();
    // The slow reads alone take 2.4 s; the log gives whole milliseconds.
    EXPECT_GE(fileSeconds, 2) << fileLine.toStdString();
    EXPECT_LE(fileSeconds * 1000, clipDone - clipBegan + 1) << fileLine.toStdString();
    EXPECT_GE(allSeconds, 2) << allLine.toStdString();
    EXPECT_LE(allSeconds * 1000, allAt - runBegan + 1) << allLine.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, SlowClipLastLines,
                         ::testing::Values("h264", "prores-hq", "dng", "dng-standard"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
