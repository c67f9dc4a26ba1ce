/*
 * Converts an export job between its forms: a clip library entry becomes a draft with the format's
 * defaults, a draft becomes an ExportItem and back, and an item yields its display labels. The
 * draft's format, container and profile correspond to one row number in the item. toExportItem
 * works that number out, shapeOfRow reads it back and the label table is indexed by it, so a new
 * row has to be added in all these places.
 */
#include "app/export/render_task_draft.h"

#include <cmath>

namespace quorvex::app {

namespace {

// "main" stands for both the H.264 and the H.265 profile, so the text has to be read together with
// the row. Profiles without a text here give an empty string.
const char* profileText(ProfileType profile) {
    switch (profile) {
        case ProfileType::H264High: return "high";
        case ProfileType::H264Main: return "main";
        case ProfileType::H264Baseline: return "baseline";
        case ProfileType::H265Main10: return "main10";
        case ProfileType::H265Main: return "main";
        default: return "";
    }
}

// The job's profile text read exactly; anything unknown gives the family's default.
ProfileType profileFromText(const std::string& text, ProfileType fallback) {
    if (text == "high") return ProfileType::H264High;
    if (text == "baseline") return ProfileType::H264Baseline;
    if (text == "main10") return ProfileType::H265Main10;
    if (text == "main") {
        // The fallback comes from the row and tells the family: H265Main10 for the H.265 rows 2
        // and 12, H264High for the H.264 ones.
        return fallback == ProfileType::H265Main10 ? ProfileType::H265Main : ProfileType::H264Main;
    }
    return fallback;
}

int32_t proresRow(ProfileType profile) {
    switch (profile) {
        case ProfileType::ProRes422Proxy: return 7;
        case ProfileType::ProRes422LT: return 4;
        case ProfileType::ProRes422: return 8;
        case ProfileType::ProRes422HQ: return 3;
        case ProfileType::ProRes4444: return 9;
        case ProfileType::ProRes4444XQ: return 10;
        // Tells toExportItem to keep the row the format definition gave.
        default: return -1;
    }
}

// What a row number stands for. profileFromText is set where one row covers several profiles and
// the item's text has to decide; defaultQuality steps in when the item has none.
struct RowShape {
    FormatType format;
    ContainerType container;
    ProfileType profile;
    bool profileFromText;
    int32_t defaultQuality;
};

RowShape shapeOfRow(int32_t row) {
    switch (row) {
        case 0: return {FormatType::Raw, ContainerType::Dng, ProfileType::DngLegacy, false, 5};
        case 2: return {FormatType::H265, ContainerType::Mp4, ProfileType::H265Main10, true, 1};
        case 3: return {FormatType::ProRes, ContainerType::Mov, ProfileType::ProRes422HQ, false, 4};
        case 4: return {FormatType::ProRes, ContainerType::Mov, ProfileType::ProRes422LT, false, 4};
        case 5: return {FormatType::Raw, ContainerType::Dng, ProfileType::DngStandard, false, 5};
        case 6: return {FormatType::Qvxc, ContainerType::Qvxc, ProfileType::QvxcClip, false, 5};
        case 7: return {FormatType::ProRes, ContainerType::Mov, ProfileType::ProRes422Proxy, false, 4};
        case 8: return {FormatType::ProRes, ContainerType::Mov, ProfileType::ProRes422, false, 4};
        case 9: return {FormatType::ProRes, ContainerType::Mov, ProfileType::ProRes4444, false, 4};
        case 10: return {FormatType::ProRes, ContainerType::Mov, ProfileType::ProRes4444XQ, false, 4};
        case 11: return {FormatType::H264, ContainerType::Mov, ProfileType::H264High, true, 2};
        case 12: return {FormatType::H265, ContainerType::Mov, ProfileType::H265Main10, true, 1};
        // Row 1 lands here together with every number not listed, so an unknown row reads as H.264
        // in MP4.
        default: return {FormatType::H264, ContainerType::Mp4, ProfileType::H264High, true, 2};
    }
}

}  // namespace

// clipId is not carried over here, nor set by fromExportItem, so a draft that goes through an item
// loses it.
ExportItem RenderTaskDraft::toExportItem() const {
    ExportItem item;
    item.filePath = filePath;
    item.fileName = fileName;
    item.range = range;
    item.rangeInitialized = rangeInitialized;
    item.uiParams = uiParams;
    item.sourceWidth = sourceWidth;
    item.sourceHeight = sourceHeight;
    item.frameCount = frameCount;
    item.importedAt = importedAt;
    item.sourceImportIndex = sourceImportIndex;
    item.outputDir = outputDir;
    item.outputWidth = outputWidth;
    item.outputHeight = outputHeight;
    item.quality = quality;
    item.recordedFps = fps;
    item.profile = profileText(profile);

    // The row is refined in steps: the format's own row, then the profile for Raw and ProRes, then
    // the container. ProRes422LT in MOV ends at 4. For a format without a definition the item's
    // initial row stays.
    if (const FormatDefinition* definition = FindFormat(format)) {
        item.formatIndex = definition->exportFormatIndex;
        if (format == FormatType::Raw) {
            item.formatIndex = profile == ProfileType::DngLegacy ? 0 : 5;
        } else if (format == FormatType::ProRes && proresRow(profile) >= 0) {
            item.formatIndex = proresRow(profile);
        }
        // H.264 and H.265 have separate rows for MOV. ProRes keeps the row its profile chose,
        // which already means MOV.
        if (container == ContainerType::Mov) {
            if (format == FormatType::H264) item.formatIndex = 11;
            if (format == FormatType::H265) item.formatIndex = 12;
        }
    }
    // The flag travels with the name; for an empty name both keep the item's initial values.
    if (!outputName.empty()) {
        item.outputName = outputName;
        item.useOutputName = useOutputName;
    }
    // outputKindOf in output_naming.cpp prefers this extension to the row's, so the container
    // chosen in the draft decides the file's ending.
    item.containerExt = ContainerExtension(container);
    return item;
}

RenderTaskDraft RenderTaskDraft::fromExportItem(const ExportItem& item) {
    RenderTaskDraft draft;
    draft.filePath = item.filePath;
    draft.fileName = item.fileName;
    draft.range = item.range;
    draft.rangeInitialized = item.rangeInitialized;
    draft.uiParams = item.uiParams;
    draft.sourceWidth = item.sourceWidth;
    draft.sourceHeight = item.sourceHeight;
    draft.frameCount = item.frameCount;
    draft.importedAt = item.importedAt;
    draft.sourceImportIndex = item.sourceImportIndex;
    draft.outputDir = item.outputDir;
    draft.outputWidth = item.outputWidth;
    draft.outputHeight = item.outputHeight;
    draft.outputName = item.outputName;
    draft.useOutputName = item.useOutputName;
    // Read through sourceFps(), whereas toExportItem stores the rate as recordedFps.
    draft.fps = item.sourceFps();

    const RowShape shape = shapeOfRow(item.formatIndex);
    draft.format = shape.format;
    draft.container = shape.container;
    // Rows such as ProRes fix the profile by themselves, so the item's text is ignored for them.
    draft.profile = shape.profileFromText ? profileFromText(item.profile, shape.profile) : shape.profile;
    // Zero is a real quality and is kept; a negative value means none was set. For row 1 that
    // gives 2.
    draft.quality = item.quality >= 0 ? item.quality : shape.defaultQuality;
    return draft;
}

RenderTaskDraft BuildDraftFromInstance(const quorvex::core::FileInstance& instance,
                                       const std::string& outputDir, FormatType format) {
    RenderTaskDraft draft;
    draft.clipId = instance.clipId;
    draft.filePath = instance.filePath;
    draft.fileName = instance.fileName;
    draft.importedAt = static_cast<int64_t>(instance.importedAt);
    draft.sourceImportIndex = instance.sourceImportIndex;
    draft.range = instance.range;
    draft.rangeInitialized = instance.rangeInitialized;
    draft.uiParams = instance.uiParams;
    draft.outputWidth = instance.uiParams.outputWidth;
    draft.outputHeight = instance.uiParams.outputHeight;
    draft.outputDir = outputDir;
    draft.format = format;

    const bool reversed = draft.range.end < draft.range.start;
    // 0 to 0 is ambiguous: in a clip of several frames it means no range yet, unless
    // rangeInitialized says the first frame was picked on purpose.
    const bool unsetSingle = draft.range.start == 0 && draft.range.end == 0 &&
                             !draft.rangeInitialized && instance.frameCount > 1;
    // Replaces an unset or reversed range by the whole clip, 0 to 99 for 100 frames. With an
    // unknown frame count there is no end to compute, so the range stays as it came.
    if (instance.frameCount > 0 && (reversed || unsetSingle)) {
        draft.range = MyPoint{0, instance.frameCount - 1};
        draft.rangeInitialized = true;
    }
    // The clip library keeps no header with its entries, so the recorded rate is all there is.
    draft.fps = instance.recordedFps > 0.001f ? instance.recordedFps : 24.0f;
    draft.frameCount = instance.frameCount > 0 ? instance.frameCount : 0;

    // Takes the first profile and quality marked as default. Where none is marked, or the format
    // has no definition, the draft's initial values stay.
    if (const FormatDefinition* definition = FindFormat(format)) {
        draft.container = definition->defaultContainer;
        for (const auto& p : definition->profiles) {
            if (p.isDefault) {
                draft.profile = p.id;
                break;
            }
        }
        for (const auto& q : definition->qualities) {
            if (q.isDefault) {
                draft.quality = q.id;
                break;
            }
        }
    }
    return draft;
}

std::vector<RenderTaskDraft> BuildDraftsFromInstances(
    const std::vector<const quorvex::core::FileInstance*>& instances, const std::string& outputDir,
    FormatType format) {
    std::vector<RenderTaskDraft> drafts;
    drafts.reserve(instances.size());
    for (const auto* instance : instances) {
        // Null entries are skipped, so the result may be shorter than the input and its indices
        // need not match; the order is kept.
        if (instance != nullptr) drafts.push_back(BuildDraftFromInstance(*instance, outputDir, format));
    }
    return drafts;
}

ExportTaskDisplayInfo ExportTaskDisplayInfo::fromExportItem(const ExportItem& item) {
    ExportTaskDisplayInfo info;
    info.fileName = item.fileName;
    info.status = "waiting";
    // Indexed by the item's row number. The bound 13 is repeated in the range test below, and both
    // must grow with a new row.
    static const char* kLabels[13][2] = {
        {"DNG Sequence", "DNG"},      {"H.264 High", "MP4"},       {"H.265 Main10", "MP4"},
        {"ProRes 422 HQ", "MOV"},     {"ProRes 422 LT", "MOV"},    {"DNG Sequence", "DNG"},
        {"QVXC Clip", "QVXC"},        {"ProRes 422 Proxy", "MOV"}, {"ProRes 422", "MOV"},
        {"ProRes 4444", "MOV"},       {"ProRes 4444 XQ", "MOV"},   {"H.264 High", "MOV"},
        {"H.265 Main10", "MOV"},
    };
    if (item.formatIndex >= 0 && item.formatIndex < 13) {
        info.formatLabel = kLabels[item.formatIndex][0];
        info.containerLabel = kLabels[item.formatIndex][1];
    } else {
        info.formatLabel = "Unknown";
        info.containerLabel = "Unknown";
    }
    // Rounded to the nearest whole rate for display, so 23.976 shows as 24 and 29.97 as 30.
    info.fps = static_cast<int32_t>(std::lround(item.outputFps()));
    // An output size of zero or less means none was chosen, and the source size is shown. Width
    // and height are decided separately.
    info.width = item.outputWidth > 0 ? item.outputWidth : item.sourceWidth;
    info.height = item.outputHeight > 0 ? item.outputHeight : item.sourceHeight;
    if (item.hasRange()) {
        info.rangeStart = item.range.start;
        info.rangeEnd = item.range.end;
    }
    return info;
}

}  // namespace quorvex::app
