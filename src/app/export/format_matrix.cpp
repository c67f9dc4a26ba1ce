/*
 * Defines the table of export formats and the lookups over it. A caller finds a format by type,
 * then passes that row to FindContainer or FindProfile, which search only that row's own options.
 * The lookups return null when nothing matches, and their pointers refer to the table's entries
 * rather than to copies.
 */
#include "app/export/format_matrix.h"

#include <algorithm>

namespace quorvex::app {

const std::vector<FormatDefinition>& GetFormatMatrix() {
    // Built once on first use and constant afterwards, so pointers to its rows stay valid between
    // calls. Initialisers are positional and must follow the field order of FormatDefinition. Each
    // row marks exactly one profile and one quality as default, and its default container is among
    // its containers. The last number is the export format index, not the row's position: the
    // fourth row has 5.
    static const std::vector<FormatDefinition> kFormatMatrix = {
        {FormatType::H264, "H.264", {{ContainerType::Mp4, "MP4"}, {ContainerType::Mov, "MOV"}},
         ContainerType::Mp4,
         {{ProfileType::H264High, "High", true},
          {ProfileType::H264Main, "Main", false},
          {ProfileType::H264Baseline, "Baseline", false}},
         {{0, "Very High", false}, {1, "High", false}, {2, "Medium", true}, {3, "Small File", false}},
         ".mp4", true, 1},
        {FormatType::H265, "H.265 / HEVC",
         {{ContainerType::Mp4, "MP4"}, {ContainerType::Mov, "MOV"}}, ContainerType::Mp4,
         {{ProfileType::H265Main10, "Main10", true}, {ProfileType::H265Main, "Main", false}},
         {{0, "Very High", false}, {1, "High", true}, {2, "Medium", false}, {3, "Small File", false}},
         ".mp4", true, 2},
        {FormatType::ProRes, "ProRes", {{ContainerType::Mov, "MOV"}}, ContainerType::Mov,
         {{ProfileType::ProRes422Proxy, "422 Proxy", false},
          {ProfileType::ProRes422LT, "422 LT", false},
          {ProfileType::ProRes422, "422", false},
          {ProfileType::ProRes422HQ, "422 HQ", true},
          {ProfileType::ProRes4444, "4444", false},
          {ProfileType::ProRes4444XQ, "4444 XQ", false}},
         {{kQualityProResHigh, "High", true}}, ".mov", true, 3},
        {FormatType::Raw, "RAW", {{ContainerType::Dng, "DNG"}}, ContainerType::Dng,
         {{ProfileType::DngStandard, "DNG Sequence", true}},
         {{kQualityNotApplicable, "N/A", true}}, "", false, 5},
        {FormatType::Qvxc, "QVXC Clip", {{ContainerType::Qvxc, "QVXC"}}, ContainerType::Qvxc,
         {{ProfileType::QvxcClip, "N/A", true}}, {{kQualityNotApplicable, "N/A", true}}, ".qvxc",
         false, 6},
    };
    return kFormatMatrix;
}

const FormatDefinition* FindFormat(FormatType type) {
    const auto& matrix = GetFormatMatrix();
    const auto it = std::find_if(matrix.begin(), matrix.end(),
                                 [&](const FormatDefinition& f) { return f.type == type; });
    // Points into the static table, so the caller must not free it.
    return it == matrix.end() ? nullptr : &*it;
}

const ContainerOption* FindContainer(const FormatDefinition& format, ContainerType container) {
    // The result points into format and lives only as long as that object does.
    const auto it = std::find_if(format.containers.begin(), format.containers.end(),
                                 [&](const ContainerOption& c) { return c.id == container; });
    return it == format.containers.end() ? nullptr : &*it;
}

const ProfileOption* FindProfile(const FormatDefinition& format, ProfileType profile) {
    // A profile of another family gives null, and so does DngLegacy for every row of the table,
    // since no row lists it.
    const auto it = std::find_if(format.profiles.begin(), format.profiles.end(),
                                 [&](const ProfileOption& p) { return p.id == profile; });
    return it == format.profiles.end() ? nullptr : &*it;
}

const char* ContainerExtension(ContainerType container) {
    // No default label, so compilers that check enum switches can warn when a new container is not
    // handled; a value cast from an unknown integer falls through to the empty string.
    switch (container) {
        case ContainerType::Mp4: return ".mp4";
        case ContainerType::Mov: return ".mov";
        case ContainerType::Dng: return ".dng";
        case ContainerType::Qvxc: return ".qvxc";
    }
    return "";
}

}  // namespace quorvex::app
