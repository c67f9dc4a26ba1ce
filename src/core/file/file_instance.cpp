/*
 * Converts library entries to and from JSON and defines the path form by which entries are
 * compared. Reading starts from a default-constructed entry and overwrites what the JSON supplies,
 * so absent members are tolerated while members of the wrong kind raise. The nested UI parameters
 * are read first, then limited to their ranges, then converted from older conventions; writing
 * uses the current convention and marks it with a version number. The key strings in the reading
 * and writing functions must stay in step, because nothing else ties them together.
 */
#include "core/file/file_instance.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quorvex::core {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A null member is the writer's form of a non-finite float; it reads as the default so that one
// bad value never costs the user the whole entry.
float readFloat(const json& object, const char* key, float fallback) {
    // Only a missing or null member takes the fallback; a string, for example, still raises the
    // library's type error.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    return it->get<float>();
}

// Timestamps must be numbers; booleans are not taken for them.
uint64_t readTimestamp(const json& value) {
    // Raises the same exception type as the library's own conversions, so callers handle one kind
    // of failure.
    if (!value.is_number()) {
        throw json::type_error::create(
            302, std::string("type must be number, but is ") + value.type_name(), &value);
    }
    return value.get<uint64_t>();
}

UIParams uiParamsFromJson(const json& ui) {
    // Checked before the first lookup, so a wrong "uiParams" fails as a whole instead of yielding
    // defaults.
    if (!ui.is_object()) {
        throw json::type_error::create(
            306, std::string("cannot use value() with ") + ui.type_name(), &ui);
    }
    UIParams p;
    // Has no field of its own in UIParams; it serves only to derive exposure further down.
    const int32_t legacyIso = ui.value("nISO", 100);
    p.fExposureCompensation = readFloat(ui, "fExposureCompensation", 0.0f);
    p.nLightness = ui.value("nLightness", 0);
    p.nWB = ui.value("nWB", 6500);
    p.fTint = readFloat(ui, "fTint", 0.0f);
    p.fContrast = readFloat(ui, "fContrast", 0.0f);
    p.fSaturation = readFloat(ui, "fSaturation", 0.0f);
    p.emsubFPS = ui.value("emsubFPS", 0);
    p.fFPS = readFloat(ui, "fFPS", 0.0f);
    p.playbackSpeedFactor = readFloat(ui, "playbackSpeedFactor", 1.0f);
    p.playbackMode = ui.value("playbackMode", 0);
    p.playbackOrder = ui.value("playbackOrder", 0);
    p.fitRule = ui.value("fitRule", 0);
    p.outputWidth = ui.value("outputWidth", 0);
    p.outputHeight = ui.value("outputHeight", 0);
    p.anamorphicDirection = ui.value("anamorphicDirection", 0);
    p.anamorphicSqueezeFactor = readFloat(ui, "anamorphicSqueezeFactor", 1.0f);
    p.viewScale = readFloat(ui, "viewScale", 1.0f);
    p.viewOffsetX = readFloat(ui, "viewOffsetX", 0.0f);
    p.viewOffsetY = readFloat(ui, "viewOffsetY", 0.0f);

    // Limits hand-edited or damaged values: a speed of 0 becomes 1 and 20 becomes 16.
    p.playbackSpeedFactor = std::clamp(p.playbackSpeedFactor, 1.0f, 16.0f);
    p.anamorphicSqueezeFactor = std::clamp(p.anamorphicSqueezeFactor, 1.0f, 2.5f);
    // Negative sizes collapse to 0, so later code has a single value to test for an unset size.
    if (p.outputWidth < 1) p.outputWidth = 0;
    if (p.outputHeight < 1) p.outputHeight = 0;

    // Older files kept ISO instead of exposure.
    if (!ui.contains("fExposureCompensation")) {
        // One stop per doubling from ISO 100: 100 gives 0, 400 gives log2(4) = 2. The floor of 1
        // keeps zero and negative ISO values out of the logarithm.
        p.fExposureCompensation =
            std::log2(static_cast<float>(std::max(legacyIso, 1)) / 100.0f);
    }
    // Older files kept contrast and saturation as multipliers with 1 neutral.
    if (ui.value("previewAdjustVersion", 0) <= 1) {
        // A stored 1.25 becomes 25. A file with no version number counts as version 0 and so as
        // old.
        p.fContrast = (p.fContrast - 1.0f) * 100.0f;
        p.fSaturation = (p.fSaturation - 1.0f) * 100.0f;
    }
    return p;
}

// Always writes version 2, which stops uiParamsFromJson from converting contrast and saturation a
// second time on the next load. Raise that number only together with the check there.
json uiParamsToJson(const UIParams& p) {
    // Widening a float to double is exact, so reading the value back as float gives the same
    // number.
    auto f = [](float v) { return static_cast<double>(v); };
    return json{
        {"fExposureCompensation", f(p.fExposureCompensation)},
        {"nLightness", p.nLightness},
        {"nWB", p.nWB},
        {"fTint", f(p.fTint)},
        {"fContrast", f(p.fContrast)},
        {"fSaturation", f(p.fSaturation)},
        {"previewAdjustVersion", 2},
        {"emsubFPS", p.emsubFPS},
        {"fFPS", f(p.fFPS)},
        {"playbackSpeedFactor", f(p.playbackSpeedFactor)},
        {"playbackMode", p.playbackMode},
        {"playbackOrder", p.playbackOrder},
        {"fitRule", p.fitRule},
        {"outputWidth", p.outputWidth},
        {"outputHeight", p.outputHeight},
        {"anamorphicDirection", p.anamorphicDirection},
        {"anamorphicSqueezeFactor", f(p.anamorphicSqueezeFactor)},
        {"viewScale", f(p.viewScale)},
        {"viewOffsetX", f(p.viewOffsetX)},
        {"viewOffsetY", f(p.viewOffsetY)},
    };
}

}  // namespace

json FileInstance::toJson() const {
    // The braced list becomes a JSON object only because each element is a pair that starts with a
    // string; one element of another shape would turn the whole into an array.
    return json{
        {"sourceType", sourceType},
        {"filePath", filePath},
        {"fileName", fileName},
        {"clipId", clipId},
        {"importedAt", importedAt},
        {"sourceImportIndex", sourceImportIndex},
        {"frameCount", frameCount},
        {"recordedFps", static_cast<double>(recordedFps)},
        {"currentFrame", currentFrame},
        {"range", json{{"start", range.start}, {"end", range.end}}},
        {"rangeInitialized", rangeInitialized},
        {"uiParams", uiParamsToJson(uiParams)},
        {"uiParamsInitialized", uiParamsInitialized},
        {"isPlaying", isPlaying},
        {"lastOpened", lastOpened},
        {"wbTintInitializedFromHeader", wbTintInitializedFromHeader},
    };
}

FileInstance FileInstance::fromJson(const json& j) {
    FileInstance fi;
    // Also the check that j is an object, since value() raises for anything else. It has to come
    // before the contains() calls, which would simply return false and let a non-object pass this
    // far.
    fi.sourceType = j.value("sourceType", std::string());
    if (j.contains("filePath")) fi.filePath = j.at("filePath").get<std::string>();
    if (j.contains("fileName")) fi.fileName = j.at("fileName").get<std::string>();
    if (j.contains("clipId")) fi.clipId = j.at("clipId").get<std::string>();
    if (j.contains("importedAt")) fi.importedAt = readTimestamp(j.at("importedAt"));
    if (j.contains("sourceImportIndex")) fi.sourceImportIndex = j.at("sourceImportIndex").get<int32_t>();
    if (j.contains("frameCount")) fi.frameCount = j.at("frameCount").get<int32_t>();
    fi.recordedFps = readFloat(j, "recordedFps", 0.0f);
    // Not checked against frameCount here; opening the decoder later clamps the position and the
    // range to the real length.
    if (j.contains("currentFrame")) fi.currentFrame = j.at("currentFrame").get<int32_t>();
    if (j.contains("range")) {
        const json& range = j.at("range");
        // A partial range falls back to 0..-1, which as an inclusive range holds no frames.
        fi.range.start = range.value("start", 0);
        fi.range.end = range.value("end", -1);
    }
    fi.rangeInitialized = j.value("rangeInitialized", false);
    if (j.contains("uiParams")) fi.uiParams = uiParamsFromJson(j.at("uiParams"));
    if (j.contains("uiParamsInitialized")) fi.uiParamsInitialized = j.at("uiParamsInitialized").get<bool>();
    if (j.contains("isPlaying")) fi.isPlaying = j.at("isPlaying").get<bool>();
    if (j.contains("lastOpened")) fi.lastOpened = readTimestamp(j.at("lastOpened"));
    fi.wbTintInitializedFromHeader = j.value("wbTintInitializedFromHeader", false);
    return fi;
}

std::string FileInstance::canonicalPath(const std::string& path) {
    const fs::path p(path);
    const fs::file_status status = fs::status(p);  // raises for anything but not-found
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::none) {
        // Resolves symbolic links and dot segments, so different routes to one file give the same
        // string and plain comparison finds duplicates.
        return fs::canonical(p).string();
    }
    // A missing "clips/a.dng" with working directory "/work" becomes "/work/clips/a.dng".
    return p.is_absolute() ? p.string() : (fs::current_path() / p).string();
}

// These strings are written to the library file, so changing one breaks existing entries.
// IsKnownFileSourceType must accept the same three names.
const char* FileSourceTypeName(SourceType type) {
    switch (type) {
    case SourceType::Qvxc: return "qvxc";
    case SourceType::Dng: return "dng";
    case SourceType::DngSequence: return "dng_sequence";
    default: return "unsupported";
    }
}

bool IsKnownFileSourceType(const std::string& name) {
    return name == "qvxc" || name == "dng" || name == "dng_sequence";
}

}  // namespace quorvex::core
