// The render-settings vocabulary: format families, each with its containers, profiles and
// qualities, and the export-format row it maps to by default.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvex::app {

enum class FormatType : int32_t { H264 = 0, H265 = 1, ProRes = 2, Raw = 3, Qvxc = 4 };
enum class ContainerType : int32_t { Mp4 = 0, Mov = 1, Dng = 2, Qvxc = 3 };
enum class ProfileType : int32_t {
    H264High = 0,
    H264Main = 1,
    H264Baseline = 2,
    H265Main10 = 3,
    H265Main = 4,
    ProRes422Proxy = 5,
    ProRes422LT = 6,
    ProRes422 = 7,
    ProRes422HQ = 8,
    ProRes4444 = 9,
    ProRes4444XQ = 10,
    DngStandard = 11,
    DngLegacy = 12,
    QvxcClip = 13,
};

// Quality ids: 0 "Very High", 1 "High", 2 "Medium", 3 "Small File" (H.264, H.265),
// 4 "High" (ProRes), 5 "N/A" (RAW, QVXC).
inline constexpr int32_t kQualityProResHigh = 4;
inline constexpr int32_t kQualityNotApplicable = 5;

struct ContainerOption {
    ContainerType id;
    const char* label;
};
struct ProfileOption {
    ProfileType id;
    const char* label;
    bool isDefault;
};
struct QualityOption {
    int32_t id;
    const char* label;
    bool isDefault;
};

struct FormatDefinition {
    FormatType type;
    const char* name;
    std::vector<ContainerOption> containers;
    ContainerType defaultContainer;
    std::vector<ProfileOption> profiles;
    std::vector<QualityOption> qualities;
    const char* extension;
    bool isVideo;
    int32_t exportFormatIndex;
};

const std::vector<FormatDefinition>& GetFormatMatrix();
const FormatDefinition* FindFormat(FormatType type);
const ContainerOption* FindContainer(const FormatDefinition& format, ContainerType container);
const ProfileOption* FindProfile(const FormatDefinition& format, ProfileType profile);

// ".mp4", ".mov", ".dng", ".qvxc"; empty for a value outside the enumeration.
const char* ContainerExtension(ContainerType container);

}  // namespace quorvex::app
