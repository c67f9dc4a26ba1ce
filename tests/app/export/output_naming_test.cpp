/*
 * Checks how export names are built from a job and how they become paths on disk. A base name is
 * cleaned, given tokens for range, rates and speed, and then completed with a timestamp, a
 * collision suffix if needed, and an extension. Preview tests compare exact text, while path tests
 * use real folders because a free name depends on what already exists. Failure is reported as an
 * empty target plus an error text, so callers must test the target before using it.
 */
#include "app/export/output_naming.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>

#include "app/export/export_output_file.h"
#include "tests/support/temp_dir.h"

using namespace quorvex::app;
using ui::ExportFormat;

namespace {
// Gives every token a value to show: range 0-99, a recorded rate that differs from the output
// rate, and speed 2. Format row 1 is a video file.
ExportItem clipJob() {
    ExportItem item;
    item.fileName = "A001 C002.qvxc";
    item.range = {0, 99};
    item.recordedFps = 23.976f;
    item.uiParams.fFPS = 24.0f;
    item.uiParams.playbackSpeedFactor = 2.0f;
    item.formatIndex = 1;
    return item;
}
}  // namespace

TEST(OutputNaming, PreviewTokens) {
    ExportItem job = clipJob();
    EXPECT_EQ(BuildExportNamePreview(job, ExportFormat::VideoFile, true, false),
              "A001_C002_f0-99_23.976fps_24fps_s2.0x");
    // Without a range the frame token disappears and the other tokens close up.
    job.range = {0, -1};
    EXPECT_EQ(BuildExportNamePreview(job, ExportFormat::VideoFile, true, false),
              "A001_C002_23.976fps_24fps_s2.0x");
    // The DNG names leave out rates and speed although the job still carries them; the last
    // argument adds "_corr".
    EXPECT_EQ(BuildExportNamePreview(job, ExportFormat::DngFolder, false, false), "A001_C002_dng");
    EXPECT_EQ(BuildExportNamePreview(job, ExportFormat::DngFolder, false, true), "A001_C002_dng_corr");
    // A speed this close to 1 counts as 1 and gets no token, so rounding noise does not show up in
    // names.
    job.uiParams.playbackSpeedFactor = 1.00005f;
    EXPECT_EQ(BuildExportNamePreview(job, ExportFormat::VideoFile, true, false),
              "A001_C002_23.976fps_24fps");
    // The name shows the speed after clamping to 16, not the 20 that was asked for.
    job.uiParams.playbackSpeedFactor = 20.0f;
    EXPECT_EQ(BuildExportNamePreview(job, ExportFormat::VideoFile, true, false),
              "A001_C002_23.976fps_24fps_s16.0x");
}

// An output name is used when asked for and not empty; otherwise the file name serves, then the
// output name after all, and last "export". Known extensions are dropped in either case, so
// SHOT.DNG loses its ending while archive.tar keeps it.
TEST(OutputNaming, NamesAndExtensions) {
    // Exporting an exported clip again must not pile up suffixes, so a complete generated ending
    // is stripped, "_g2" included. Anything doubtful stays: a timestamp or "_g2" alone, a reversed
    // range such as f9-1, or 991332, whose month 13 and day 32 do not exist.
    struct Case {
        std::string fileName, outputName;
        bool useOutputName;
        std::string expected;
    } cases[] = {
        {"clip.qvxc", "My Clip.mov", true, "My Clip"},
        {"clip.qvxc", "a/b", true, "a_b"},
        {"clip.qvxc", "", true, "clip_dng"},
        {"SHOT.DNG", "", false, "SHOT_dng"},
        {"archive.tar", "", false, "archive.tar_dng"},
        {"", "", false, "export_dng"},
        {"", "from output", false, "from_output_dng"},
        {"clip_f0-99_24fps_24fps_s2.0x_dng_corr_240101_120000123_g2.qvxc", "", false, "clip_dng"},
        {"clip_240101_120000123", "", false, "clip_240101_120000123_dng"},
        {"clip_f0-99_24fps_240101_120000123", "", false, "clip_f0-99_24fps_240101_120000123_dng"},
        {"clip_f0-99_dng_240101_120000_123", "", false, "clip_dng"},
        {"clip_f9-1_dng_240101_120000123", "", false, "clip_f9-1_dng_240101_120000123_dng"},
        {"clip_g2", "", false, "clip_g2_dng"},
        {"clip_f0-99_991332_120000123", "", false, "clip_f0-99_991332_120000123_dng"},
        {"a b\\c", "", false, "a_b_c_dng"},
    };
    for (const auto& c : cases) {
        ExportItem job;
        job.fileName = c.fileName;
        job.outputName = c.outputName;
        job.useOutputName = c.useOutputName;
        EXPECT_EQ(BuildExportNamePreview(job, ExportFormat::DngFolder, false, false), c.expected)
            << c.fileName << " / " << c.outputName;
    }
}

TEST(OutputNaming, TokenRules) {
    // Up to three decimals are kept and trailing zeros cut, so 29.97 stays 29.97 and 24.0 becomes
    // 24. A rate of 0 falls back to 24.
    EXPECT_EQ(FormatFpsNumber(24.0f), "24");
    EXPECT_EQ(FormatFpsNumber(23.976f), "23.976");
    EXPECT_EQ(FormatFpsNumber(29.97f), "29.97");
    EXPECT_EQ(FormatFpsNumber(50.5f), "50.5");
    EXPECT_EQ(FormatFpsNumber(0.0f), "24");
    for (const char* yes : {"s2.0x", "s16x", "s0.5x", "s1x"}) EXPECT_TRUE(IsExportSpeedToken(yes)) << yes;
    // A dot needs digits on both sides, the value must be above zero, and both the leading s and
    // the closing x are required.
    for (const char* no : {"s.5x", "s1.x", "s0.0x", "sx", "s2,0x", "2.0x", "s2.0"})
        EXPECT_FALSE(IsExportSpeedToken(no)) << no;
}

TEST(OutputNaming, FrameNamesLabelsAndTags) {
    ExportItem job;
    job.fileName = "A001 C002.qvxc";
    // Numbers are padded to eight digits so that frames sort by name. A longer number is written
    // in full, since cutting it could give two frames the same name.
    EXPECT_EQ(BuildDngFrameFileName(job, 12), "A001_C002_00000012.DNG");
    EXPECT_EQ(BuildDngFrameFileName(job, 123456789), "A001_C002_123456789.DNG");
    job.fileName = "";
    EXPECT_EQ(BuildDngFrameFileName(job, 0), "frame_00000000.DNG");
    // Both ends count, so 5-5 is one frame, and 5-4 is no range and has no label.
    job.range = {5, 5};
    EXPECT_EQ(BuildFrameRangeLabel(job), "Frames 5-5 (1 frames)");
    job.range = {5, 4};
    EXPECT_TRUE(BuildFrameRangeLabel(job).isEmpty());
    // A trailing slash is ignored, or a folder would give an empty tag; the bare root keeps its
    // slash.
    EXPECT_EQ(BuildExportLogTag("/exports/clip_folder/"), "clip_folder");
    EXPECT_EQ(BuildExportLogTag("/exports/a.mp4"), "a.mp4");
    EXPECT_EQ(BuildExportLogTag(""), "unknown-export");
    EXPECT_EQ(BuildExportLogTag("/"), "/");
}

TEST(OutputPaths, FolderTimestampCollisionsAndRoots) {
    quorvex::test::TempDir dir;
    ExportItem job = clipJob();
    job.formatIndex = 0;
    const std::string root = dir.path().string() + "/";
    const OutputPaths first = BuildOutputPaths(root, job, false);
    EXPECT_EQ(first.exportRoot, root);
    // A DNG export is a folder of its own, so target and output directory are the same. For a
    // video, below, the directory is the root and the target is a file in it.
    EXPECT_EQ(first.target, first.outDir);
    EXPECT_TRUE(first.finalVideoPath.empty());
    EXPECT_EQ(first.targetType, ExportFormat::DngFolder);
    EXPECT_TRUE(std::regex_match(first.target,
                                 std::regex(root + "A001_C002_f0-99_dng_\\d{6}_\\d{9}")))
        << first.target;
    std::filesystem::create_directory(first.target);

    job.formatIndex = 1;
    const OutputPaths video = BuildOutputPaths(root, job, false);
    EXPECT_EQ(video.outDir, root);
    EXPECT_TRUE(video.isVideo);
    EXPECT_EQ(video.finalVideoPath, video.target);
    EXPECT_EQ(video.target.substr(video.target.size() - 4), ".mp4");
    job.containerExt = ".mov";
    // The root is passed without its trailing slash here and must come back with one.
    EXPECT_EQ(BuildOutputPaths(dir.path().string(), job, false).outDir, root);
    EXPECT_NE(BuildOutputPaths(root, job, false).target.find(".mov"), std::string::npos);

    job.formatIndex = 6;
    // Clearing the container set for the video lets the trimmed clip get its own extension.
    job.containerExt.clear();
    const OutputPaths clip = BuildOutputPaths(root, job, true);
    // A trimmed clip is a single file too but not a video, so the final video path stays empty.
    EXPECT_TRUE(clip.finalVideoPath.empty());
    EXPECT_NE(clip.target.find("_corr_"), std::string::npos);
    EXPECT_EQ(clip.target.substr(clip.target.size() - 5), ".qvxc");
}

TEST(OutputPaths, CollisionSuffixes) {
    quorvex::test::TempDir dir;
    const std::string root = dir.path().string() + "/";
    std::string error;
    EXPECT_EQ(ChooseFreeExportName(root, "n", ".mp4", &error), "n");
    dir.writeFile("n.mp4", "");
    dir.writeFile("n_g2.mp4", "");
    std::filesystem::create_directory(dir / "n_g3");  // a folder without extension does not clash
    // The plain name is tried first, then _g2, _g3 and so on; there is no _g1. Both n.mp4 and
    // n_g2.mp4 are taken, and since extensions are part of the comparison, the folder n_g3 does
    // not block n_g3.mp4.
    EXPECT_EQ(ChooseFreeExportName(root, "n", ".mp4", &error), "n_g3");
    // Fills every suffix up to the last, _g999. The search then has to stop with an empty name and
    // an error instead of returning one that is in use.
    for (int i = 3; i <= 999; ++i) dir.writeFile("n_g" + std::to_string(i) + ".mp4", "");
    EXPECT_EQ(ChooseFreeExportName(root, "n", ".mp4", &error), "");
    EXPECT_NE(error.find("No free export name left"), std::string::npos) << error;
}

TEST(OutputPaths, UncheckableNameIsNotFree) {
    quorvex::test::TempDir dir;
    ExportItem job;
    job.fileName = "x";
    // A root that is a file: every candidate's status query fails with "not a directory".
    const auto file = dir.writeFile("plain", "x");
    std::string error;
    // Treating an unreadable status as "nothing there" would pass a name off as free that was
    // never checked.
    const OutputPaths paths = BuildOutputPaths(file.string(), job, false, &error);
    EXPECT_TRUE(paths.target.empty());
    EXPECT_NE(error.find("Cannot check export path"), std::string::npos) << error;
}

// Every output name of 200 to 255 bytes, for a DNG folder, a video file and a trimmed clip: one
// the paths accept can be written under its temporary name and given its final name, also with
// the largest collision suffix; only names with no room for what the export adds are refused,
// and they say so. A DNG frame of a clip whose own name uses the whole limit fits too.
TEST(OutputNameLengths, EveryAcceptedLengthCanBeWrittenAndNamed) {
    quorvex::test::TempDir dir;
    const std::string root = dir.path().string() + "/";
    const struct {
        int format;
        // The timestamp part is an underscore, six digits, an underscore and nine digits, 17 bytes
        // in all. A video name thus has 255 - 26 = 229 bytes left, a DNG folder 233 and a trimmed
        // clip 228.
        size_t room;  // bytes the export adds: timestamp, "_g999", extension
    } kinds[] = {{0, 17 + 5}, {1, 17 + 5 + 4}, {6, 17 + 5 + 5}};
    for (const auto& kind : kinds) {
        for (size_t length = 200; length <= 255; ++length) {
            SCOPED_TRACE("format " + std::to_string(kind.format) + ", " + std::to_string(length) + " bytes");
            ExportItem job = clipJob();
            job.formatIndex = kind.format;
            job.outputName = std::string(length, 'n');
            job.useOutputName = true;
            std::string error;
            const OutputPaths paths = BuildOutputPaths(root, job, false, &error);
            // The limit counts the largest suffix even when none is needed, so whether a name is
            // accepted does not depend on what the folder holds.
            if (length + kind.room > 255) {
                EXPECT_TRUE(paths.target.empty());
                EXPECT_NE(error.find("too long"), std::string::npos) << error;
                continue;
            }
            ASSERT_FALSE(paths.target.empty()) << error;
            // The temporary name is created for real because it has to fit the file system's limit
            // just like the final one.
            const std::string temp = ExportTemporaryPath(paths.target);
            if (kind.format == 0) {
                ASSERT_EQ(::mkdir(temp.c_str(), 0777), 0) << std::strerror(errno) << ": " << temp;
            } else {
                const int fd = CreateExportFile(temp, error);
                ASSERT_GE(fd, 0) << error;
                ::close(fd);
            }
            // The largest suffix a collision can give, then the name itself.
            const std::filesystem::path target(paths.target);
            // At the limit this name is exactly full: for a video 229 + 17 + 5 + 4 = 255 bytes.
            const std::string farthest = (target.parent_path() / target.stem()).string() + "_g999" +
                                         (kind.format == 0 ? std::string() : target.extension().string());
            // Both renames must succeed: the first proves that the longest name fits, the second
            // that the chosen target does.
            ASSERT_EQ(::rename(temp.c_str(), farthest.c_str()), 0) << std::strerror(errno) << ": " << farthest;
            ASSERT_EQ(::rename(farthest.c_str(), paths.target.c_str()), 0) << std::strerror(errno);
            std::filesystem::remove_all(paths.target);
        }
    }
    ExportItem job = clipJob();
    // The clip name uses all 255 bytes. Adding the 13 bytes of "_00000012.DNG" to its 250-byte
    // stem would make 263, so the stem has to be shortened while the frame number and extension
    // stay whole.
    job.fileName = std::string(250, 'c') + ".qvxc";
    const std::string frame = root + BuildDngFrameFileName(job, 12);
    EXPECT_EQ(frame.substr(frame.size() - 13), "_00000012.DNG");
    std::string error;
    const int fd = CreateExportFile(ExportTemporaryPath(frame), error);
    EXPECT_GE(fd, 0) << error;
    if (fd >= 0) ::close(fd);
}
