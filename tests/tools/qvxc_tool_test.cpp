/*
 * Runs the built qvxc-tool as a child process and checks its exit code, standard output and
 * standard error. The tests that read clips first have the tool's synth command write one into a
 * temp folder, then pass it to info or decode. Expected pictures are built in this process by the
 * test support code and compared through SHA-256 or sample by sample, so the hash helper is
 * checked against known digests as well. Runs that share a temp folder also share one stderr file,
 * so they must follow one another.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"
#include "tools/qvxc_tool/sha256.h"

namespace {

using quorvex::test::SyntheticPattern;
using quorvex::test::TempDir;
using quorvex::tools::Sha256;

// The exit code stays -1 when the pipe cannot be opened or the child ends without a normal exit,
// so a check for 0 fails. A check for non-zero would pass on -1, so tests of failure must also
// look at the error text.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs qvxc-tool with the arguments (paths here come from the test's own temp folder).
RunResult runTool(const TempDir& dir, const std::string& arguments) {
    // Each run reuses this file, and the shell's redirection empties it first, so no text carries
    // over from the run before.
    const std::string errPath = (dir / "stderr.txt").string();
    // popen gives one pipe, used here for standard output, so standard error has to go through a
    // file to stay separate.
    const std::string command = std::string("'") + QVXC_TOOL_PATH + "' " + arguments + " 2>'" + errPath + "'";
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    // Output is read to its end before pclose; closing early could cut off a child that is still
    // writing. The append takes a byte count, so zero bytes are kept.
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.out.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code itself: on Linux, exit code 1 arrives as
    // 256.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose, when the child has finished writing the file.
    result.err = quorvex::test::readFileBytes(errPath);
    return result;
}

// Quotes a path for the shell that popen starts, so spaces do not split it. The path must not
// contain a single quote.
std::string q(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Hashes samples low byte first whatever the host's byte order, so 0x0123 goes in as 23 01. This
// must match the byte order the tool uses for its --sha256 output.
std::string planeHash(const quorvex::core::SampleBuffer& plane) {
    std::vector<uint8_t> bytes(plane.size() * 2);
    for (size_t i = 0; i < plane.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(plane[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(plane[i] >> 8);
    }
    return Sha256::hexOf(bytes.data(), bytes.size());
}

TEST(Sha256, KnownVectors) {
    EXPECT_EQ(Sha256::hexOf("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::hexOf("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes leave no room in a 64-byte block for the end marker and the 8-byte length, so
    // the padding spills into a second block.
    const char* two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(Sha256::hexOf(two, std::strlen(two)),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // One million letters in pieces of 1000 bytes. 1000 is 15 blocks of 64 plus 40, so most
    // updates start or end inside a block and the carry-over between calls is exercised.
    Sha256 pieces;
    const std::string a(1000, 'a');
    for (int i = 0; i < 1000; ++i) pieces.update(a.data(), a.size());
    EXPECT_EQ(pieces.finishHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(QvxcTool, SynthThenDecodeRoundTrips) {
    TempDir dir;
    // The name serves as both file name and --pattern argument, so it must be the tool's own
    // spelling of the pattern beside it.
    struct Case { uint32_t w, h, frames; SyntheticPattern pattern; const char* name; };
    for (const Case& c : {Case{64, 24, 3, SyntheticPattern::Gradient, "gradient"},
                          Case{56, 16, 2, SyntheticPattern::Noise, "noise"},
                          Case{4608, 16, 2, SyntheticPattern::Bars, "bars"}}) {
        const auto clip = dir / (std::string(c.name) + ".qvxc");
        const RunResult synth = runTool(dir, "synth " + q(clip) + " --width " + std::to_string(c.w) +
                                                 " --height " + std::to_string(c.h) + " --frames " +
                                                 std::to_string(c.frames) + " --pattern " + c.name);
        ASSERT_EQ(synth.exitCode, 0) << synth.err;
        EXPECT_TRUE(synth.err.empty());
        // Only the returned planes matter here; the file itself is overwritten on each pass.
        const auto expected = quorvex::test::writeSyntheticClip(dir / "expected.qvxc", c.w, c.h, c.frames, c.pattern);
        ASSERT_EQ(expected.size(), c.frames);

        const RunResult decode = runTool(dir, "decode " + q(clip) + " --all --sha256");
        ASSERT_EQ(decode.exitCode, 0) << decode.err;
        // The tool must print one line per frame, the index counted from 0, a space and the hash,
        // in frame order.
        std::ostringstream want;
        for (uint32_t i = 0; i < c.frames; ++i) want << i << " " << planeHash(expected[i]) << "\n";
        EXPECT_EQ(decode.out, want.str()) << c.name;

        const auto raw = dir / "frame.raw16";
        // The last index is frames - 1, so 2 for the three-frame clip.
        const RunResult one = runTool(dir, "decode " + q(clip) + " --frame " + std::to_string(c.frames - 1) +
                                               " --out " + q(raw));
        ASSERT_EQ(one.exitCode, 0) << one.err;
        const std::string bytes = quorvex::test::readFileBytes(raw);
        const auto& last = expected.back();
        ASSERT_EQ(bytes.size(), last.size() * 2);
        for (size_t i = 0; i < last.size(); ++i) {
            // The casts to uint8_t matter where char is signed: a byte of 0x80 would otherwise
            // widen to a negative number and fill the upper bits. Bytes 34 12 give 0x1234.
            const uint16_t sample = static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
            ASSERT_EQ(sample, last[i]) << i;
        }
    }
}

// Stored expectations: a change to the clip writer, the test pictures or the decoder shows here.
TEST(QvxcTool, GoldenClipAndFrameHashes) {
    TempDir dir;
    const auto clip = dir / "golden.qvxc";
    ASSERT_EQ(runTool(dir, "synth " + q(clip) + " --width 32 --height 24 --frames 2 --pattern gradient").exitCode, 0);
    const std::string bytes = quorvex::test::readFileBytes(clip);
    EXPECT_EQ(Sha256::hexOf(bytes.data(), bytes.size()),
              "d613382677e36394101a5f498a050eed3969862cf0355cbef56545370bc3df83");
    EXPECT_EQ(runTool(dir, "decode " + q(clip) + " --all --sha256").out,
              "0 6738f12293353b8e0f583c251ce8cb9d69d693207f475351c36d6b8d6f94b5d4\n"
              "1 116aa52eb32f5ee75f3dc839234059dd54ee4b953bfa482c292ad5085ff54c45\n");
}

TEST(QvxcTool, InfoShowsGeometryAndHeader) {
    TempDir dir;
    const auto clip = dir / "info.qvxc";
    ASSERT_EQ(runTool(dir, "synth " + q(clip) + " --width 4608 --height 24 --frames 2").exitCode, 0);
    const RunResult info = runTool(dir, "info " + q(clip));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // The closing newline in each entry keeps "frames: 2" from matching a longer number such as
    // 20. The sizes agree with one another: 63360 is 2 x 3 x 10560, and 1152 is 4608 / 4.
    for (const char* line : {"width: 4608\n", "height: 24\n", "frames: 2\n", "half_band_stride: 10560\n",
                             "frame_bytes: 63360\n", "groups_per_half_band: 1152\n", "bands: 3\n",
                             "bit_depth: 10\n", "white_level: 1023\n", "clip_name: info\n"}) {
        EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
    }
}

// "--help" or "-h" after a command prints the usage and exits 0, as it does alone.
TEST(QvxcTool, HelpAfterACommandPrintsTheUsage) {
    TempDir dir;
    const RunResult alone = runTool(dir, "--help");
    ASSERT_EQ(alone.exitCode, 0);
    // rfind with position 0 can match only at the start, which makes it a starts-with test.
    ASSERT_EQ(alone.out.rfind("usage: qvxc-tool ", 0), 0u) << alone.out;
    // The second synth case lacks its height and frame count, so help must win over the check for
    // required options, and the clip it names must not be created.
    const std::string cases[] = {"synth --help", "synth " + q(dir / "n.qvxc") + " --width 16 -h", "decode -h",
                                 "info --help"};
    for (const std::string& args : cases) {
        const RunResult result = runTool(dir, args);
        EXPECT_EQ(result.exitCode, 0) << args << ": " << result.err;
        EXPECT_EQ(result.out, alone.out) << args;
        EXPECT_EQ(result.err, "") << args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "n.qvxc"));
}

TEST(QvxcTool, BadInputExitsNonZeroWithOneLine) {
    TempDir dir;
    const auto clip = dir / "ok.qvxc";
    ASSERT_EQ(runTool(dir, "synth " + q(clip) + " --width 16 --height 8 --frames 2").exitCode, 0);
    auto header = quorvex::test::syntheticClipHeader(12, 8);
    // The header is copied over the start of 8192 zero bytes, so the file has a filled-in header
    // for 12 by 8 and no picture data; info must refuse it.
    std::string bytes(8192, '\0');
    std::memcpy(bytes.data(), &header, sizeof(header));
    const auto bad = dir.writeFile("bad.qvxc", bytes);
    // The clip has two frames, so --frame 2 is one past the last index. The first synth case names
    // a clip that exists and gives no --force.
    const std::string cases[] = {
        "",
        "frobnicate",
        "info",
        "info " + q(dir / "missing.qvxc"),
        "info " + q(bad),
        "decode " + q(clip) + " --all",
        "decode " + q(clip) + " --frame 0 --all --sha256",
        "decode " + q(clip) + " --frame x --sha256",
        "decode " + q(clip) + " --frame 2 --sha256",
        "decode " + q(clip) + " --frame 0 --out " + q(dir / "no" / "such" / "folder.raw16"),
        "decode " + q(clip) + " --all --out " + q(dir / "all.raw16"),
        "decode " + q(clip) + " --all --sha256 --bogus",
        "synth " + q(clip) + " --width 16 --height 8 --frames 1",
        "synth " + q(dir / "n.qvxc") + " --width 60 --height 8 --frames 1",
        "synth " + q(dir / "n.qvxc") + " --width 16 --height 0 --frames 1",
        "synth " + q(dir / "n.qvxc") + " --width 16 --height 8",
        "synth " + q(dir / "n.qvxc") + " --width 16 --height 8 --frames 1 --pattern plaid",
        "synth " + q(dir / "n.qvxc") + " --width 16 --height 8 --frames -1",
        "synth " + q(dir / "no" / "such" / "folder.qvxc") + " --width 16 --height 8 --frames 1",
    };
    for (const std::string& args : cases) {
        const RunResult result = runTool(dir, args);
        EXPECT_NE(result.exitCode, 0) << args;
        // This must stop the test on empty text: find would return npos and size() - 1 would wrap
        // to the same value, so the one-line check below would pass.
        ASSERT_FALSE(result.err.empty()) << args;
        EXPECT_EQ(result.err.rfind("qvxc-tool: ", 0), 0u) << result.err;
        // The first newline must also be the last character, which means exactly one line.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << args << ": " << result.err;
    }
    // Failed synths leave nothing behind; the existing clip is untouched.
    EXPECT_FALSE(std::filesystem::exists(dir / "n.qvxc"));
    EXPECT_FALSE(std::filesystem::exists(dir / "n.qvxc.partial"));
    EXPECT_EQ(runTool(dir, "info " + q(clip)).exitCode, 0);
    // With --force the same path is accepted, and the count going from 2 to 3 shows the clip was
    // really replaced.
    EXPECT_EQ(runTool(dir, "synth " + q(clip) + " --width 16 --height 8 --frames 3 --force").exitCode, 0);
    EXPECT_NE(runTool(dir, "info " + q(clip)).out.find("frames: 3\n"), std::string::npos);
}

}  // namespace
