// Named picture settings the user can apply to any clip, kept in "presets.json" in the per-user
// data folder. User-interface thread only; no locks. Every operation reports a result, and the
// in-memory list changes only after the file was written, so memory and disk never disagree.
//
// A file this build cannot read is never replaced: a corrupt one is moved aside to
// "presets.corrupt.<time>.json" by the load, a newer or unreadable one keeps the store from
// persisting until a later load succeeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings/vado_settings.h"

namespace quorvex::core {

struct PresetRecord {
    std::string id;  // never empty in a stored list
    std::string name;
    uint64_t createdAtMs = 0;   // ms since the Unix epoch
    uint64_t modifiedAtMs = 0;  // ms since the Unix epoch
    VadoSettings settings;

    bool operator==(const PresetRecord&) const = default;
};

struct PresetStoreResult {
    bool ok = false;
    std::string error;  // empty on success
};

class PresetStore {
public:
    explicit PresetStore(std::string configDir);

    // "<config directory>/presets.json", or empty when the config directory is empty.
    std::string filePath() const;

    PresetStoreResult load();
    // Replaces the record with the same id in place, or appends it.
    PresetStoreResult upsert(PresetRecord record);
    // Rewrites the file even when nothing matched.
    PresetStoreResult erase(const std::string& id);
    PresetStoreResult replaceAll(const std::vector<PresetRecord>& list);
    // Newest modification first; equal times by id.
    std::vector<PresetRecord> records() const;
    // The one writer: temporary file, flush, rename; the list changes only on success.
    PresetStoreResult persist(const std::vector<PresetRecord>& list);

    // Where the last load moved an unreadable file; empty when it moved none.
    const std::string& movedAsidePath() const { return movedAsidePath_; }

private:
    PresetStoreResult refuseLoad(std::string message, bool moveAside);

    std::string configDir_;
    std::vector<PresetRecord> presets_;
    bool loadSucceeded_ = false;
    bool persistRefused_ = false;  // the file on disk could not be loaded and is still there
    std::string movedAsidePath_;
};

}  // namespace quorvex::core
