/*
 * Keeps a list of presets in memory and mirrors it in one JSON file. load() parses the whole file
 * into a local list and takes it over only when every entry was good; otherwise refuseLoad() has
 * the file moved away or blocks later writes. upsert(), erase() and replaceAll() hand a complete
 * new list to persist(), which writes the file first and then replaces the list in memory. The
 * flags loadSucceeded_ and persistRefused_ link the two halves: load() should run first, because
 * persist() declines to write over a file that is present but was not read.
 */
#include "core/settings/preset_store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/settings/atomic_file_write.h"
#include "core/settings/move_aside.h"

namespace quorvex::core {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kPresetFileName = "presets.json";
// load() refuses 2 and above with its own literal, so raising this number means changing that
// check too.
constexpr int kSchemaVersion = 1;

// The JSON writer turns a non-finite float into null; reading that back as the default keeps
// one bad value from condemning the whole file.
float readFloat(const json& object, const char* key, float fallback) {
    // A missing key and a null both give the fallback. A string or an object makes get() throw a
    // json exception, which load() treats as a corrupt file.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    return it->get<float>();
}

// Missing keys take the same defaults as VadoSettings, so files written before a field existed
// still load. Unlike readFloat(), value() throws on a null integer. Ranges are not checked here.
VadoSettings settingsFromJson(const json& s) {
    VadoSettings v;
    v.exposureCompensation = readFloat(s, "exposureCompensation", 0.0f);
    v.lightness = s.value("lightness", 0);
    v.wb = s.value("wb", 6500);
    v.tint = readFloat(s, "tint", 0.0f);
    v.contrast = readFloat(s, "contrast", 0.0f);
    v.saturation = readFloat(s, "saturation", 0.0f);
    v.fitRule = s.value("fitRule", 0);
    v.outputWidth = s.value("outputWidth", 0);
    v.outputHeight = s.value("outputHeight", 0);
    v.anamorphicDirection = s.value("anamorphicDirection", 0);
    v.anamorphicSqueezeFactor = readFloat(s, "anamorphicSqueezeFactor", 1.0f);
    return v;
}

// The keys must match those in settingsFromJson(). Widening a float to double is exact, so the
// value reads back as the same float: 0.1f is written as 0.10000000149011612.
json settingsToJson(const VadoSettings& v) {
    return json{
        {"exposureCompensation", static_cast<double>(v.exposureCompensation)},
        {"lightness", v.lightness},
        {"wb", v.wb},
        {"tint", static_cast<double>(v.tint)},
        {"contrast", static_cast<double>(v.contrast)},
        {"saturation", static_cast<double>(v.saturation)},
        {"fitRule", v.fitRule},
        {"outputWidth", v.outputWidth},
        {"outputHeight", v.outputHeight},
        {"anamorphicDirection", v.anamorphicDirection},
        {"anamorphicSqueezeFactor", static_cast<double>(v.anamorphicSqueezeFactor)},
    };
}

json recordToJson(const PresetRecord& r) {
    return json{{"createdAtMs", r.createdAtMs},
                {"id", r.id},
                {"modifiedAtMs", r.modifiedAtMs},
                {"name", r.name},
                {"settings", settingsToJson(r.settings)}};
}

}  // namespace

PresetStore::PresetStore(std::string configDir) : configDir_(std::move(configDir)) {}

std::string PresetStore::filePath() const {
    if (configDir_.empty()) return {};
    return (fs::path(configDir_) / kPresetFileName).string();
}

// Common exit for a load that found a file it cannot use. presets_ and loadSucceeded_ keep their
// earlier values. Callers pass moveAside for bad content, and false where the file may be intact:
// not checkable, not readable or of a newer schema.
PresetStoreResult PresetStore::refuseLoad(std::string message, bool moveAside) {
    // Set before the move is tried, so that an exception from MoveFileAside() leaves writing
    // blocked.
    persistRefused_ = true;
    if (moveAside) {
        try {
            movedAsidePath_ = MoveFileAside(filePath(), "presets.corrupt.", ".json").string();
            persistRefused_ = false;  // the user's bytes are safe under the new name
        } catch (const std::exception&) {
            // Stays refused: the file is still in place and must not be overwritten.
        }
    }
    return {false, std::move(message)};
}

PresetStoreResult PresetStore::load() {
    movedAsidePath_.clear();
    if (configDir_.empty()) return {false, "config directory is empty"};
    const std::string path = filePath();

    std::error_code statusError;
    const auto status = fs::status(path, statusError);
    // A missing file can come with an error code as well, so absence is told by the file type and
    // tested ahead of the error.
    const bool absent = status.type() == fs::file_type::not_found;
    if (statusError && !absent) {
        return refuseLoad("failed to check preset file: " + statusError.message(), false);
    }
    if (absent) {
        // No file is the normal first start: an empty list that counts as loaded, so the first
        // persist() may create the file.
        presets_.clear();
        loadSucceeded_ = true;
        persistRefused_ = false;
        return {true, ""};
    }

    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return refuseLoad("failed to open preset file: " + path, false);

    // Filled apart from presets_, so a bad entry halfway through leaves the list in memory as it
    // was.
    std::vector<PresetRecord> loaded;
    try {
        json root = json::parse(in);
        // Closed before any refusal below can rename the file.
        in.close();
        if (!root.is_object()) return refuseLoad("preset file root is not an object", true);
        // A file without the key counts as version 0 and is read. A newer one stays in place for
        // the build that wrote it.
        if (root.value("schemaVersion", 0) >= 2)
            return refuseLoad("preset file uses a newer schema version", false);
        if (root.contains("presets")) {
            const json& list = root["presets"];
            if (!list.is_array()) return refuseLoad("preset list is not an array", true);
            for (const json& entry : list) {
                if (!entry.is_object()) return refuseLoad("preset entry is not an object", true);
                PresetRecord record;
                record.id = entry.value("id", std::string());
                record.name = entry.value("name", std::string());
                record.createdAtMs = entry.value("createdAtMs", uint64_t{0});
                record.modifiedAtMs = entry.value("modifiedAtMs", uint64_t{0});
                // The id is what upsert() and erase() match on, so one entry without it condemns
                // the file.
                if (record.id.empty()) return refuseLoad("preset entry missing id", true);
                const auto settings = entry.find("settings");
                if (settings == entry.end() || !settings->is_object())
                    return refuseLoad("preset entry missing settings", true);
                record.settings = settingsFromJson(*settings);
                loaded.push_back(std::move(record));
            }
        }
    } catch (const json::exception& e) {
        // parse() may have thrown before the close above, and the file is about to be renamed.
        in.close();
        return refuseLoad(std::string("preset file is corrupt: ") + e.what(), true);
    } catch (const std::exception& e) {
        // Failures such as running out of memory say nothing about the content, so the file is not
        // moved.
        return refuseLoad(std::string("failed to read preset file: ") + e.what(), false);
    }

    presets_ = std::move(loaded);
    loadSucceeded_ = true;
    persistRefused_ = false;
    return {true, ""};
}

// The checks run from cheapest to most final: directory name, load state, folder, text, file. Each
// early return leaves presets_ untouched.
PresetStoreResult PresetStore::persist(const std::vector<PresetRecord>& list) {
    if (configDir_.empty()) return {false, "config directory is empty"};
    const std::string path = filePath();
    try {
        if (persistRefused_)
            return {false, "preset file could not be loaded; refusing to overwrite it: " + path};
        if (!loadSucceeded_) {
            std::error_code ec;
            // Without a successful load, writing is allowed only where nothing exists.
            // symlink_status does not follow links, so even a dangling link counts as present, and
            // a failed query refuses too.
            const auto status = fs::symlink_status(path, ec);
            if (status.type() != fs::file_type::not_found)
                return {false, "preset file has not been loaded; refusing to overwrite it: " + path};
        }

        std::error_code ec;
        if (!fs::is_directory(configDir_, ec)) {
            // is_directory may have set ec merely because the folder is missing; only the outcome
            // of creating it matters.
            ec.clear();
            fs::create_directories(configDir_, ec);
            if (ec) return {false, "failed to create config directory: " + ec.message()};
        }

        json root;
        root["schemaVersion"] = kSchemaVersion;
        root["presets"] = json::array();
        for (const auto& record : list) root["presets"].push_back(recordToJson(record));
        std::string text;
        try {
            // dump() throws when a string, such as a preset name, is not valid UTF-8. The text is
            // complete before the file is touched, so the old file survives that.
            text = root.dump(4);
        } catch (const json::exception& e) {
            return {false, std::string("failed to write preset file: ") + e.what()};
        }

        const auto written = WriteFileAtomically(path, text);
        switch (written.status) {
        case AtomicWriteResult::Status::Ok:
            break;
        case AtomicWriteResult::Status::OpenFailed:
            return {false, "failed to open temp file for writing: " + written.tempPath.string()};
        case AtomicWriteResult::Status::WriteFailed:
            return {false, "failed to write preset file"};
        case AtomicWriteResult::Status::CommitFailed:
            return {false, "failed to commit preset file: " + written.systemError};
        case AtomicWriteResult::Status::Interrupted:
            return {false, "failed to commit preset file: interrupted"};
        }
        // Reached only with status Ok; all the other statuses have returned above.
        presets_ = list;
        loadSucceeded_ = true;  // the file now holds exactly what is in memory
        return {true, ""};
    } catch (const std::exception& e) {
        return {false, std::string("failed to write preset file: ") + e.what()};
    }
}

PresetStoreResult PresetStore::upsert(PresetRecord record) {
    if (record.id.empty()) return {false, "preset id is empty"};
    // The edit is made on a copy, so a failed write leaves presets_ as it was.
    auto copy = presets_;
    // The search ends before record is moved from, since the lambda reads record.id by reference.
    const auto it = std::find_if(copy.begin(), copy.end(),
                                 [&](const PresetRecord& r) { return r.id == record.id; });
    if (it != copy.end()) {
        *it = std::move(record);
    } else {
        copy.push_back(std::move(record));
    }
    return persist(copy);
}

PresetStoreResult PresetStore::erase(const std::string& id) {
    auto copy = presets_;
    // Removes every record with this id, where upsert() replaces only the first match.
    std::erase_if(copy, [&](const PresetRecord& r) { return r.id == id; });
    return persist(copy);
}

PresetStoreResult PresetStore::replaceAll(const std::vector<PresetRecord>& list) {
    return persist(list);
}

std::vector<PresetRecord> PresetStore::records() const {
    // Sorts a copy, so presets_ and the file keep their insertion order.
    auto sorted = presets_;
    std::sort(sorted.begin(), sorted.end(), [](const PresetRecord& a, const PresetRecord& b) {
        // Times 200 (id b), 200 (id a) and 300 (id c) come out as c, a, b. The id settles ties
        // because std::sort does not keep equal elements in order.
        if (a.modifiedAtMs != b.modifiedAtMs) return a.modifiedAtMs > b.modifiedAtMs;
        return a.id < b.id;
    });
    return sorted;
}

}  // namespace quorvex::core
