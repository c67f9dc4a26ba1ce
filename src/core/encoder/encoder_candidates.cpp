/*
 * Holds the encoder names to try for each codec family and turns a name or a profile key into the
 * settings an encoder is opened with. A codec number is first folded to a family index, which
 * selects a list; each name from it can then go through the name tests. Results depend on the
 * arguments alone, and the only state is the constant lists, built on first use.
 */
#include "core/encoder/encoder_candidates.h"

#include <algorithm>

namespace quorvex::core {
namespace {

bool contains(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}

}  // namespace

// Any other number folds to 0, so the result can index an array of three: 7 and -1 both give 0.
int CodecFamilyIndex(int codec) { return codec == 1 || codec == 2 ? codec : 0; }

// The tables are never destroyed: the detached support probe may still walk them while the
// process exits.
const std::vector<std::string>& CodecCandidates(int familyIndex) {
    static const auto* h264 =
        new std::vector<std::string>{"h264_videotoolbox", "h264_nvenc", "h264_qsv", "libx264"};
    static const auto* h265 =
        new std::vector<std::string>{"hevc_videotoolbox", "hevc_nvenc", "hevc_qsv", "libx265"};
    static const auto* prores = new std::vector<std::string>{"prores_videotoolbox", "prores_ks"};
    switch (CodecFamilyIndex(familyIndex)) {
        case 1: return *h265;
        case 2: return *prores;
        default: return *h264;
    }
}

const std::vector<std::string>& Prores4444Candidates() {
    static const auto* names = new std::vector<std::string>{"prores_videotoolbox", "prores_ks"};
    return *names;
}

bool IsHardwareEncoderName(const std::string& name) {
    return contains(name, "videotoolbox") || contains(name, "qsv") || contains(name, "nvenc") ||
           contains(name, "amf") || contains(name, "vaapi");
}

bool IsMediaFoundationName(const std::string& name) {
    // The size test keeps size() - 3 from wrapping round on a shorter name, which would make
    // compare throw.
    return name.size() >= 3 && name.compare(name.size() - 3, 3, "_mf") == 0;
}

bool IsSoftwareFallbackName(const std::string& name) {
    return name == "libx264" || name == "libx265" || name == "prores_ks";
}

const char* SoftwareEncoderPreset(const std::string& name) {
    if (contains(name, "libx264")) return "veryfast";
    if (contains(name, "libx265")) return "ultrafast";
    return nullptr;
}

// A smaller quantiser keeps more detail, so "4444xq" gets the smallest.
int ProResQuantiser(const std::string& key) {
    if (key == "proxy") return 8;
    if (key == "lt") return 5;
    if (key == "hq" || key == "4444") return 2;
    if (key == "4444xq") return 1;
    if (key == "standard") return 4;
    return 2;  // the encoder picks HQ (4:2:2) or 4444 (4:4:4) by itself
}

int ProResFrameThreads(int64_t pictureBytes, int cores) {
    // At least 1, so that an empty picture cannot cause a division by zero.
    const int64_t perThread = std::max<int64_t>(1, 2 * pictureBytes);
    const int64_t fits = kProResThreadMemory / perThread;
    // The upper bound is at least 2 because clamp needs low <= high even with one core. For
    // 1920x1080 at 4 bytes a pixel, perThread is 16588800 and fits is 20, so 8 cores give 8
    // threads; at 4608x3072 fits is 2, and so is the result.
    return static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(fits, cores), 2, std::max(cores, 2)));
}

AVPixelFormat ProbePixelFormat(const std::string& name) {
    if (name == "hevc_videotoolbox") return AV_PIX_FMT_P010LE;
    if (name == "prores_videotoolbox") return AV_PIX_FMT_P210LE;
    if (name == "h264_videotoolbox") return AV_PIX_FMT_NV12;
    if (contains(name, "nvenc") || contains(name, "qsv") || contains(name, "amf")) {
        return AV_PIX_FMT_NV12;
    }
    if (name == "prores_ks" || name == "prores") return AV_PIX_FMT_YUV422P10LE;
    // libx264 and libx265 end up here, as does any name not matched above.
    return AV_PIX_FMT_YUV420P;
}

}  // namespace quorvex::core
