// qvxc-tool: inspect, decode and synthesise ".qvxc" clips from the command line.
//   qvxc-tool info CLIP
//   qvxc-tool decode CLIP (--frame N | --all) [--out F.raw16] [--sha256]
//   qvxc-tool synth OUT.qvxc --width W --height H --frames N [--pattern gradient|noise|bars|zoneplate] [--force]
// Bad input exits non-zero with one line on stderr.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/decoder/qvxc_rebuilt_decoder.h"
#include "core/utils/logger.h"
#include "tools/qvxc_encoder/qvxc_clip_writer.h"
#include "tools/qvxc_encoder/synthetic_pattern.h"
#include "tools/qvxc_tool/sha256.h"

namespace {

using quorvex::core::QvxcRebuiltDecoder;

// Exit code for a command line that cannot be accepted; kRunError is for a well-formed command
// that fails while running.
constexpr int kUsageError = 2;
constexpr int kRunError = 1;

const char* const kUsage =
    "usage: qvxc-tool info CLIP | decode CLIP (--frame N | --all) [--out F.raw16] [--sha256] | "
    "synth OUT.qvxc --width W --height H --frames N [--pattern gradient|noise|bars|zoneplate] [--force]";

// Hands the code back so that a caller can report and leave in one statement, as in return
// failWith(...).
int failWith(int code, const std::string& message) {
    std::cerr << "qvxc-tool: " << message << "\n";
    return code;
}

// Requested help is normal output, so it goes to stdout with exit code 0. A wrong command line
// prints the same text through failWith() instead, on stderr with a non-zero code.
int printUsage() {
    std::cout << kUsage << "\n";
    return 0;
}

// Accepts plain decimal digits and nothing else. std::from_chars skips no spaces and takes no plus
// sign, and for an unsigned type no minus sign either.
std::optional<uint64_t> parseCount(const std::string& text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // A number too large for 64 bits sets ec, and trailing text such as the x in "12x" leaves ptr
    // short of the end.
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Options of the form --name value or --flag; positional arguments in order. "--help" or "-h"
// in an option's place asks for the usage and ends the reading.
struct Arguments {
    std::vector<std::string> positional;
    // Keyed by the full option name with its dashes, for example "--frame".
    std::map<std::string, std::string> values;
    std::vector<std::string> flags;
    // Empty means the reading succeeded. Callers test help first, then this, before they use the
    // other fields.
    std::string error;
    bool help = false;

    bool hasFlag(const std::string& name) const {
        for (const auto& flag : flags) {
            if (flag == name) return true;
        }
        return false;
    }
};

// Reads argv from index first and stops at the first problem or help request, so whichever comes
// earlier on the command line decides the outcome. The two lists hold the option names the command
// accepts, dashes included.
Arguments parseArguments(int argc, char** argv, int first,
                         const std::vector<std::string>& valueOptions,
                         const std::vector<std::string>& flagOptions) {
    Arguments args;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            args.help = true;
            return args;
        }
        // Only a leading double dash marks an option; a single-dash word other than -h is kept as
        // a positional argument.
        if (arg.rfind("--", 0) != 0) {
            args.positional.push_back(arg);
            continue;
        }
        bool known = false;
        for (const auto& name : valueOptions) {
            if (arg != name) continue;
            known = true;
            if (i + 1 >= argc) {
                args.error = "option " + arg + " needs a value";
                return args;
            }
            // A repeated value option is refused because it would be unclear which value counts. A
            // repeated flag does no harm and is accepted.
            if (args.values.count(arg) != 0) {
                args.error = "option " + arg + " given twice";
                return args;
            }
            // Stepping i consumes the value, so the outer loop does not read it as an argument of
            // its own. The value is taken as it stands, even if it begins with dashes. arg is a
            // copy and still holds the option name here.
            args.values[arg] = argv[++i];
        }
        for (const auto& name : flagOptions) {
            if (arg == name) {
                known = true;
                args.flags.push_back(arg);
            }
        }
        if (!known) {
            args.error = "unknown option " + arg;
            return args;
        }
    }
    return args;
}

// Opens the clip, or fills error with one line made of the path and the decoder's own reason;
// error is untouched on success.
bool openClip(QvxcRebuiltDecoder& decoder, const std::string& path, std::string& error) {
    if (decoder.open(path)) return true;
    error = path + ": not a usable clip: " + decoder.lastOpenError();
    return false;
}

// Takes no options besides help, so both lists are empty and any other word starting with "--" is
// an error. It reads the header and format but decodes no frame.
int runInfo(int argc, char** argv) {
    const Arguments args = parseArguments(argc, argv, 2, {}, {});
    if (args.help) return printUsage();
    if (!args.error.empty()) return failWith(kUsageError, args.error);
    if (args.positional.size() != 1) return failWith(kUsageError, kUsage);
    QvxcRebuiltDecoder decoder;
    std::string error;
    if (!openClip(decoder, args.positional[0], error)) return failWith(kRunError, error);
    const CINEMADNG_HEADER& h = decoder.header();
    const auto& f = decoder.format();
    // The int{} conversions make the stream print a number where a byte-sized field would
    // otherwise appear as a character.
    std::cout << "path: " << args.positional[0] << "\n"
              << "width: " << f.width << "\n"
              << "height: " << f.height << "\n"
              << "frames: " << decoder.totalFrames() << "\n"
              << "frame_bytes: " << f.frameSizeBytes << "\n"
              << "half_band_stride: " << f.halfBandStrideBytes << "\n"
              << "groups_per_half_band: " << f.groupsPerHalfBand << "\n"
              << "bands: " << f.bands << "\n"
              << "bit_depth: " << int{h.bitDepth} << "\n"
              << "cfa_phase: " << int{h.cfaPhase} << "\n"
              << "black_level: " << int{h.blackLevel} << "\n"
              << "white_level: " << h.whiteLevel << "\n"
              << "fps: " << h.fps << "\n"
              << "iso: " << h.iso() << " (nISO " << h.nISO << ")\n"
              << "as_shot_neutral: " << h.asShotNeutral[0] << " " << h.asShotNeutral[1] << " "
              << h.asShotNeutral[2] << "\n"
              << "color_temperature: " << h.colorTemperature << "\n"
              << "tint: " << h.tint << "\n"
              << "crop: " << h.cropWidth << "x" << h.cropHeight << "\n"
              << "camera_model: " << h.textSlot(CINEMADNG_HEADER::UniqueCameraModel) << "\n"
              << "serial: " << h.textSlot(CINEMADNG_HEADER::CameraSerialNumber) << "\n"
              << "clip_name: " << h.clipNameText() << "\n";
    return 0;
}

// Writes the samples without a header, row after row, low byte first whatever the host's byte
// order: 0x03FF becomes FF 03. An existing file at the path is replaced.
bool writePlane(const std::string& path, const quorvex::core::SampleBuffer& plane,
                std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot create " + path;
        return false;
    }
    std::vector<uint8_t> bytes(plane.size() * 2);
    for (size_t i = 0; i < plane.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(plane[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(plane[i] >> 8);
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a full disk may show up only here; the stream is
    // therefore checked after the close and not just after the write.
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Hashes the same low-byte-first layout that writePlane() stores, so the digest equals the SHA-256
// of the file written with --out. Change the two byte loops together or that match is lost.
std::string planeSha256(const quorvex::core::SampleBuffer& plane) {
    std::vector<uint8_t> bytes(plane.size() * 2);
    for (size_t i = 0; i < plane.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(plane[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(plane[i] >> 8);
    }
    return quorvex::tools::Sha256::hexOf(bytes.data(), bytes.size());
}

std::string describeDecodeFailure(const QvxcRebuiltDecoder& decoder, uint64_t frame) {
    const auto& where = decoder.lastFailureLocation();
    std::string text = "frame " + std::to_string(frame) + ": decode failed";
    // A location of all zeros is treated as no location, and the message then names just the
    // frame. The bit offset takes part in the test but is not printed.
    if (where.pass != 0 || where.groupIndex != 0 || where.packetBitOffset != 0) {
        text += " (pass " + std::to_string(where.pass) + ", group " +
                std::to_string(where.groupIndex) + ")";
    }
    return text;
}

// Checks the whole option combination before opening the clip, so a usage mistake gives exit code
// 2 even if the clip is missing too.
int runDecode(int argc, char** argv) {
    const Arguments args = parseArguments(argc, argv, 2, {"--frame", "--out"}, {"--all", "--sha256"});
    if (args.help) return printUsage();
    if (!args.error.empty()) return failWith(kUsageError, args.error);
    if (args.positional.size() != 1) return failWith(kUsageError, kUsage);
    const bool all = args.hasFlag("--all");
    const bool sha = args.hasFlag("--sha256");
    const bool hasFrame = args.values.count("--frame") != 0;
    const bool hasOut = args.values.count("--out") != 0;
    // The two are equal when both are given and when neither is, so one test covers both mistakes.
    if (all == hasFrame) return failWith(kUsageError, "decode needs exactly one of --frame N and --all");
    if (!sha && !hasOut) return failWith(kUsageError, "decode needs --out F.raw16 or --sha256");
    // Together with the check above, this means --all always comes with --sha256, which is why the
    // loop over all frames prints hashes without asking.
    if (all && hasOut) return failWith(kUsageError, "--out writes one frame: use it with --frame N");
    std::optional<uint64_t> frame;
    if (hasFrame) {
        frame = parseCount(args.values.at("--frame"));
        if (!frame) return failWith(kUsageError, "--frame needs a frame number, got '" + args.values.at("--frame") + "'");
    }

    QvxcRebuiltDecoder decoder;
    std::string error;
    if (!openClip(decoder, args.positional[0], error)) return failWith(kRunError, error);

    if (frame) {
        // Tested before seeking so that the message can state the clip's length. Frame numbers
        // start at 0, so a clip of 10 frames ends at 9.
        if (*frame >= decoder.totalFrames()) {
            return failWith(kRunError, "frame " + std::to_string(*frame) + " is out of range: the clip has " +
                                           std::to_string(decoder.totalFrames()) + " frames");
        }
        // The decode runs only if the seek succeeded, and the plane is read only after both.
        if (!decoder.seekFrame(*frame) || decoder.decodeNext() != quorvex::core::kRebuiltDecodeOk) {
            return failWith(kRunError, describeDecodeFailure(decoder, *frame));
        }
        const auto& plane = decoder.currentRawFrameBuffer();
        // The file is written before the hash is printed, so a failed write leaves no digest on
        // stdout.
        if (hasOut && !writePlane(args.values.at("--out"), plane, error)) return failWith(kRunError, error);
        if (sha) std::cout << *frame << " " << planeSha256(plane) << "\n";
        return 0;
    }
    // No seek takes place here: the printed index relies on a freshly opened decoder starting at
    // frame 0 and moving on by one with each decodeNext().
    for (uint64_t i = 0; i < decoder.totalFrames(); ++i) {
        if (decoder.decodeNext() != quorvex::core::kRebuiltDecodeOk) {
            // Pushes out the hashes of the frames already decoded before the error line goes to
            // stderr.
            std::cout.flush();
            return failWith(kRunError, describeDecodeFailure(decoder, i));
        }
        std::cout << i << " " << planeSha256(decoder.currentRawFrameBuffer()) << "\n";
    }
    return 0;
}

// Validates every number before touching the disk, then writes the clip under a temporary name and
// moves it into place at the end.
int runSynth(int argc, char** argv) {
    const Arguments args = parseArguments(argc, argv, 2, {"--width", "--height", "--frames", "--pattern"},
                                          {"--force"});
    if (args.help) return printUsage();
    if (!args.error.empty()) return failWith(kUsageError, args.error);
    if (args.positional.size() != 1) return failWith(kUsageError, kUsage);
    for (const char* name : {"--width", "--height", "--frames"}) {
        if (args.values.count(name) == 0) return failWith(kUsageError, std::string("synth needs ") + name);
    }
    const auto width = parseCount(args.values.at("--width"));
    const auto height = parseCount(args.values.at("--height"));
    const auto frames = parseCount(args.values.at("--frames"));
    if (!width || !height || !frames) return failWith(kUsageError, "--width, --height and --frames need whole numbers");
    // The largest size that passes is 65528 on a side. These limits also make the later casts to
    // 32 bits lossless.
    if (*width == 0 || *height == 0 || *width % 8 != 0 || *height % 8 != 0 || *width >= 65536 ||
        *height >= 65536) {
        return failWith(kUsageError, "width and height must be non-zero multiples of 8 below 65536");
    }
    // Both factors are below 65536 by now, so the 64-bit product cannot overflow.
    if (*width * *height > QvxcRebuiltDecoder::kMaxFrameSamples) {
        return failWith(kUsageError, "frame size is larger than the decoder accepts");
    }
    if (*frames > 100000) return failWith(kUsageError, "--frames must be at most 100000");
    auto pattern = quorvex::tools::SyntheticPattern::Gradient;
    if (args.values.count("--pattern") != 0) {
        const auto parsed = quorvex::tools::syntheticPatternFromName(args.values.at("--pattern"));
        if (!parsed) return failWith(kUsageError, "unknown pattern '" + args.values.at("--pattern") + "' (gradient, noise or bars)");
        pattern = *parsed;
    }
    const std::filesystem::path out = args.positional[0];
    std::error_code ec;
    // The error_code overloads report trouble without throwing; a path whose state cannot be
    // determined counts as absent here.
    if (std::filesystem::exists(out, ec) && !args.hasFlag("--force")) {
        return failWith(kRunError, out.string() + " already exists (use --force to replace it)");
    }
    // Applies with --force as well: the option replaces a file, not a folder.
    if (std::filesystem::is_directory(out, ec)) return failWith(kRunError, out.string() + " is a folder");

    // Written under a temporary name and renamed, so a failure leaves no half clip behind.
    const std::filesystem::path temp = out.string() + ".partial";
    quorvex::tools::QvxcClipWriter writer;
    auto header = quorvex::tools::makeQvxcHeader(static_cast<uint32_t>(*width), static_cast<uint32_t>(*height));
    // The clip is named after the output file without folder or extension, so "a/test.qvxc"
    // becomes "test".
    header.setClipName(out.stem().string());
    bool ok = writer.open(temp.string(), header);
    // ok carries the first failure forward: it ends the loop, skips the close and leads to the
    // cleanup below.
    for (uint64_t i = 0; ok && i < *frames; ++i) {
        const auto plane = quorvex::tools::makeSyntheticPlane(pattern, static_cast<uint32_t>(*width),
                                                              static_cast<uint32_t>(*height),
                                                              static_cast<uint32_t>(i));
        // Just a pointer is passed, so the plane must have exactly the geometry of the header
        // given to open().
        ok = writer.appendPlane(plane.data());
    }
    ok = ok && writer.close();
    if (!ok) {
        std::filesystem::remove(temp, ec);
        return failWith(kRunError, writer.error());
    }
    // The temporary file sits beside the target, and the rename replaces an existing file, which
    // by this point --force has allowed.
    std::filesystem::rename(temp, out, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return failWith(kRunError, "cannot rename the clip to " + out.string());
    }
    return 0;
}

// Picks the command by its first word. Exceptions derived from std::exception end here as one line
// on stderr and exit code 1, so main() still reaches the logger shutdown.
int runCommand(int argc, char** argv) {
    try {
        if (argc < 2) return failWith(kUsageError, kUsage);
        const std::string command = argv[1];
        if (command == "info") return runInfo(argc, argv);
        if (command == "decode") return runDecode(argc, argv);
        if (command == "synth") return runSynth(argc, argv);
        if (command == "--help" || command == "-h" || command == "help") return printUsage();
        return failWith(kUsageError, "unknown command '" + command + "'");
    } catch (const std::exception& error) {
        return failWith(kRunError, error.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // stdout carries the tool's own output (hashes, info); decoder logs go to the log file only.
    g_enable_console_sink = false;
    // The command's decoder or writer is destroyed by the time this returns, so the logger is shut
    // down after its users.
    const int code = runCommand(argc, argv);
    ShutdownLogger();
    return code;
}
