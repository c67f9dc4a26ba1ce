/*
 * Pins the arithmetic and the wording behind the disk space checks of an export, then runs the
 * checks on real temporary folders. Estimates made before the start come from sizes, rates or
 * pixel counts plus a margin, and estimates made during a run come from observed progress. A state
 * object passed from call to call decides when the next runtime check is due. The expected
 * messages are exact texts, so a change of wording must be made here too.
 */
#include "app/export/disk_space_guard.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/temp_dir.h"

using namespace quorvex::app;
using Codec = quorvex::core::FFmpegEncoder::CodecType;

TEST(DiskGuard, BytesAndMargins) {
    EXPECT_EQ(FormatBytes(0), "0.00 MB");
    // One byte below 1 GiB still prints in MB and rounds up to 1024.00; the unit changes at
    // exactly 1 << 30.
    EXPECT_EQ(FormatBytes((1ULL << 30) - 1), "1024.00 MB");
    EXPECT_EQ(FormatBytes(1ULL << 30), "1.00 GB");
    // The margin is ten percent, rounded up: 1 becomes 2 and 100 becomes 110. In double arithmetic
    // 100 * 1.1 lands just above 110, so rounding that product up would give 111.
    EXPECT_EQ(ScaleEstimateBytes(0), 0u);
    EXPECT_EQ(ScaleEstimateBytes(1), 2u);
    EXPECT_EQ(ScaleEstimateBytes(100), 110u);
}

TEST(DiskGuard, Estimates) {
    // The margin is added per frame here: 1000 / 10 = 100, with margin 110, times 10 frames =
    // 1100. In the next check 5 / 10 is 0 in whole numbers, so the estimate is 0.
    EXPECT_EQ(EstimateInitialDngTotalBytes(1000, 10), 10 * ScaleEstimateBytes(100));
    EXPECT_EQ(EstimateInitialDngTotalBytes(5, 10), 0u);
    // The first 4096 bytes are not shared out among the frames. With 4096 + 1000 bytes and 10
    // frames each frame gets 100, so 3 frames need 300 + 4096, and the margin is added once to
    // that sum. Nothing beyond 4096 gives 0.
    EXPECT_EQ(EstimateInitialQvxcTotalBytes(4096, 10, 10), 0u);
    EXPECT_EQ(EstimateInitialQvxcTotalBytes(4097, 1, 1), ScaleEstimateBytes(4097));
    EXPECT_EQ(EstimateInitialQvxcTotalBytes(4096 + 1000, 10, 3), ScaleEstimateBytes(300 + 4096));
    // Ten seconds of 8 Mbit/s at 25 fps, before the margin.
    EXPECT_EQ(EstimateInitialVideoTotalBytes(Codec::H264, 1920, 1080, 25.0, 8000000, -1, 250, ""),
              ScaleEstimateBytes(10000000));
    // A bitrate of 0 makes the estimate go by pixel count, and a frame count of 1 leaves the bytes
    // of a single frame to compare.
    auto perFrame = [](Codec codec, int w, int h, int crf, const std::string& profile = "") {
        return EstimateInitialVideoTotalBytes(codec, w, h, 24.0, 0, crf, 1, profile);
    };
    auto expected = [](double bytes) { return ScaleEstimateBytes(static_cast<uint64_t>(std::llround(bytes))); };
    EXPECT_EQ(perFrame(Codec::H265, 3840, 2160, -1), expected(3840.0 * 2160 * 0.027));
    // The H.265 factor falls as frames grow: 4096 x 3072 (12,582,912 pixels) still uses 0.027,
    // while 4608 x 3072 (14,155,776 pixels) uses 0.02.
    EXPECT_EQ(perFrame(Codec::H265, 4096, 3072, -1), expected(4096.0 * 3072 * 0.027));
    EXPECT_EQ(perFrame(Codec::H265, 4608, 3072, -1), expected(4608.0 * 3072 * 0.02));
    EXPECT_EQ(perFrame(Codec::H265, 1920, 1080, -1), expected(1920.0 * 1080 * 0.032));
    // The quality value scales the H.264 factor: 18 multiplies it by 1.2 and 24 by 0.85, while 20
    // leaves it alone.
    EXPECT_EQ(perFrame(Codec::H264, 3840, 2160, 18), expected(3840.0 * 2160 * 0.05 * 1.2));
    EXPECT_EQ(perFrame(Codec::H264, 1280, 720, 24), expected(1280.0 * 720 * 0.018 * 0.85));
    EXPECT_EQ(perFrame(Codec::H264, 1920, 1080, 20), expected(1920.0 * 1080 * 0.036));
    // ProRes goes by bits per pixel, chosen by profile, hence the division by 8: 1920 * 1080 * 2.1
    // / 8 = 544,320 bytes for "lt".
    EXPECT_EQ(perFrame(Codec::ProRes, 1920, 1080, -1, "lt"), expected(1920.0 * 1080 * 2.1 / 8));
    EXPECT_EQ(perFrame(Codec::ProRes, 1920, 1080, -1, "4444xq"), expected(1920.0 * 1080 * 3.25 / 8));
    EXPECT_EQ(perFrame(Codec::H264, 0, 1080, -1), 0u);
    // Each frame takes 10 * 10 * 16 / 8 = 200 bytes plus 1 MiB, and the margin goes on the total
    // for both frames.
    EXPECT_EQ(EstimateInitialStandardDngTotalBytes(10, 10, 16, 2),
              ScaleEstimateBytes(2 * (200 + 1048576)));
    EXPECT_EQ(EstimateInitialLegacyDngTotalBytes(1000, 0, 10, 0, 0), 10 * ScaleEstimateBytes(100));
    // Progress of 4 is too little to go by, so the given rate of 7 is used: 10 * 7 = 70. At 8 the
    // observed rate takes over: 100 / 8 = 12.5, rounded up to 13, times 10 = 130.
    EXPECT_EQ(EstimateRemainingBytesWithObservedThreshold(100, 4, 10, 7, 8, 5), 70u);
    EXPECT_EQ(EstimateRemainingBytesWithObservedThreshold(100, 8, 10, 7, 8, 5), 130u);
    EXPECT_EQ(EstimateRemainingBytesWithObservedThreshold(100, 8, 0, 7, 8, 5), 0u);
    // With no progress at all there is nothing to divide by, so the given rate serves: 3 * 2 = 6.
    EXPECT_EQ(EstimateRemainingBytesFromObservedProgress(0, 0, 3, 2, 1), 6u);
}

TEST(DiskGuard, RuntimeCheckPacing) {
    RuntimeDiskCheckState state;
    const auto t0 = std::chrono::steady_clock::now();
    const uint64_t mib = 1 << 20;
    const auto interval = std::chrono::milliseconds(5000);
    EXPECT_TRUE(ShouldRunRuntimeDiskCheck(state, 0, t0, 128 * mib, interval));
    // Only 1 MiB and one second have passed, so neither limit is met. A refused check must leave
    // the state as it was, or frequent calls would keep pushing the next check away.
    EXPECT_FALSE(ShouldRunRuntimeDiskCheck(state, mib, t0 + std::chrono::seconds(1), 128 * mib, interval));
    EXPECT_EQ(state.lastCheckedBytes, 0u);
    EXPECT_TRUE(ShouldRunRuntimeDiskCheck(state, 128 * mib, t0 + std::chrono::seconds(2), 128 * mib, interval));
    // The byte count is now below the 128 MiB of the last check. A plain unsigned subtraction
    // would wrap to a huge growth and wrongly start a check.
    EXPECT_FALSE(ShouldRunRuntimeDiskCheck(state, 0, t0 + std::chrono::seconds(3), 128 * mib, interval));
    // Exactly five seconds after the check at two seconds, so the interval limit is inclusive. Had
    // the refused call at three seconds moved the clock, this one would be refused as well.
    EXPECT_TRUE(ShouldRunRuntimeDiskCheck(state, 0, t0 + std::chrono::seconds(7), 128 * mib, interval));
}

TEST(DiskGuard, Messages) {
    const uint64_t gib = 1ULL << 30;
    EXPECT_EQ(BuildLowDiskSpaceMessage(2 * gib, gib, "sampler-first-chunk-estimate"),
              "Export may exceed free space: need 2.00 GB, available 1.00 GB.");
    EXPECT_EQ(BuildLowDiskSpaceMessage(2 * gib, gib, "runtime-observed-growth"),
              "Export stopped: need about 2.00 GB more, available 1.00 GB.");
    // Labels without a wording of their own get the general text, and the comparison is
    // case-sensitive, as the capitalised runtime label shows.
    for (const char* label : {"", "preflight-dng-estimate", "Runtime-Observed-Growth"}) {
        EXPECT_EQ(BuildLowDiskSpaceMessage(2 * gib, gib, label),
                  "Not enough free space: need 2.00 GB, available 1.00 GB.");
    }
    EXPECT_EQ(BuildMinimumDiskSpaceMessage(gib, 1 << 20, "startup-minimum-reserve"),
              "Not enough free disk space to start export safely: available 1.00 MB, minimum "
              "reserve required before export is 1.00 GB.");
    EXPECT_EQ(BuildMinimumDiskSpaceMessage(gib, 1 << 20, "stalled-write-minimum-reserve"),
              "Export stalled and the remaining free disk space dropped below the safety reserve: "
              "available 1.00 MB, required reserve 1.00 GB.");
    EXPECT_EQ(BuildMinimumDiskSpaceMessage(gib, 1 << 20, ""),
              "Not enough free disk space to continue safely: available 1.00 MB, required reserve "
              "1.00 GB.");
    EXPECT_EQ(BuildEstimateDeltaSummary(200, 100, "est"),
              "baseline=est deltaBytes=-100 (0.00 MB) deltaPercent=-50.00%");
    // A baseline of 0 prints 0.00% instead of dividing by zero, and an empty label drops the
    // "baseline=" part.
    EXPECT_EQ(BuildEstimateDeltaSummary(0, 100, ""), "deltaBytes=100 (0.00 MB) deltaPercent=0.00%");
}

TEST(DiskGuard, SpaceCheck) {
    quorvex::test::TempDir dir;
    std::string message = "stale";
    EXPECT_TRUE(TryEnsureSpaceAvailable(dir.path(), 1, "", "", message));
    EXPECT_TRUE(message.empty());
    EXPECT_FALSE(TryEnsureSpaceAvailable(dir.path(), ~0ULL, "ctx", "runtime-observed-growth", message));
    EXPECT_EQ(message.rfind("Export stopped: need about ", 0), 0u) << message;
    // A path that cannot be queried is a failure with its own text, not a report of low space.
    EXPECT_FALSE(TryEnsureSpaceAvailable(dir / "missing/deeper", 1, "", "", message));
    EXPECT_EQ(message.rfind("Failed to query disk space for export path: ", 0), 0u) << message;
    EXPECT_THROW(EnsureSpaceAvailable(dir.path(), ~0ULL, "", ""), std::runtime_error);
}

TEST(DiskGuard, WriteProbe) {
    quorvex::test::TempDir dir;
    std::string error;
    EXPECT_TRUE(ProbeExportDirectoryWritable(dir.path(), error)) << error;
    // The probe must leave nothing behind, since this is the folder the user exports to.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_FALSE(ProbeExportDirectoryWritable(dir / "missing", error));
    EXPECT_EQ(error, "Export folder not found or inaccessible");
    const auto readOnly = dir / "ro";
    std::filesystem::create_directory(readOnly);
    // Read and execute stay set so that the folder can still be listed by the is_empty check
    // below.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(ProbeExportDirectoryWritable(readOnly, error));
    EXPECT_EQ(error, "Export folder is not writable");
    EXPECT_TRUE(std::filesystem::is_empty(readOnly));
}

TEST(DiskGuard, FolderSizeAndRemoval) {
    quorvex::test::TempDir dir;
    dir.writeFile("frames/a", std::string(10, 'a'));
    dir.writeFile("frames/b", std::string(5, 'b'));
    dir.writeFile("frames/sub/c", std::string(100, 'c'));
    // Only files directly in the folder count: 10 + 5 = 15, without the 100 bytes in "sub". A
    // missing path or a plain file gives 0.
    EXPECT_EQ(ComputeDirectorySizeBytes(dir / "frames"), 15u);
    EXPECT_EQ(ComputeDirectorySizeBytes(dir / "missing"), 0u);
    EXPECT_EQ(ComputeDirectorySizeBytes(dir / "frames/a"), 0u);
    EXPECT_TRUE(RemoveExportTarget((dir / "missing").string()));
    EXPECT_TRUE(RemoveExportTarget((dir / "frames").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "frames"));
}

// A missing target counts as removed, so a status query that fails must be told apart from one
// that finds nothing.
TEST(DiskGuard, RemovalThatCannotBeCheckedIsNotSuccess) {
    // A name longer than the file system allows: its status cannot be read at all.
    quorvex::test::TempDir dir;
    EXPECT_FALSE(RemoveExportTarget((dir / std::string(300, 'x')).string()));
}
