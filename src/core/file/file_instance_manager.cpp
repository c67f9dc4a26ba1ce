/*
 * Keeps the import list, the current clip and the recent files consistent with one another and
 * with the decoder cache. Incoming paths are first turned into canonical form, so that lookups and
 * duplicate checks can compare strings. An entry is identified by its position in the list: the
 * current index and the cache keys are such positions, and removing an entry must shift them all
 * together. Path failures are caught where they occur, logged, and returned as -1, false or the
 * unchanged input. Cache defaults can be overridden from the environment during construction.
 */
#include "core/file/file_instance_manager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "core/decoder/decoder_factory.h"
#include "core/file/clip_id.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

namespace fs = std::filesystem;

// Base-10 with optional leading white space and sign; parsing stops at the first non-digit.
bool parseLeadingInt(const char* text, long& value) {
    // Null is accepted because std::getenv returns it for an unset variable. "4x" yields 4, while
    // text without leading digits fails. Overflow saturates at the limits of long, which the
    // caller's range check then rejects.
    if (text == nullptr) return false;
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text;
}

// Lexically normal, without a trailing separator, so "a/b/" and "a/x/../b" name the same folder.
fs::path normalFolder(const std::string& dir) {
    fs::path normal = fs::path(dir).lexically_normal();
    // After normalising, "a/b/" still ends in an empty filename, and parent_path() strips it to
    // "a/b". A bare root has no relative part and is kept as it is.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

std::string lowerAscii(std::string text) {
    // The cast to unsigned char is required: passing a negative char to std::tolower is undefined.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

FileInstanceManager::FileInstanceManager()
    : decoderCreator_([](const std::string& path) { return CreateDecoderForSource(path); }),
      timeSource_([] { return std::time(nullptr); }) {
    // Runs after the member defaults are in place, so a missing or unusable variable simply leaves
    // them standing.
    readCacheSettingsFromEnvironment();
}

FileInstanceManager::~FileInstanceManager() {
    saveToSettingsChecked();
    decoderCache_.clear();
}

void FileInstanceManager::readCacheSettingsFromEnvironment() {
    long size = 0;
    // Out-of-range sizes are ignored, not clamped as in setMaxCachedDecoders: "12" leaves the
    // default of 3.
    if (parseLeadingInt(std::getenv("QUORVEX_DECODER_CACHE_SIZE"), size) && size >= 1 && size <= 10) {
        maxCachedDecoders_ = static_cast<int32_t>(size);
        LogBuilder(Logger::Info) << "[FileManager] Decoder cache size set to " << size << " (from env)";
    }
    if (const char* policy = std::getenv("QUORVEX_DECODER_CACHE_POLICY")) {
        // Matching ignores case, but the accepted word for LRU_Limited is "lru", not the name that
        // DecoderCachePolicyName logs.
        const std::string name = lowerAscii(policy);
        if (name == "none") {
            cachePolicy_ = DecoderCachePolicy::None;
        } else if (name == "lru") {
            cachePolicy_ = DecoderCachePolicy::LRU_Limited;
        } else if (name == "currentonly") {
            cachePolicy_ = DecoderCachePolicy::CurrentOnly;
        } else {
            // An unknown word keeps the current policy and skips the log line.
            return;
        }
        LogBuilder(Logger::Info) << "[FileManager] Decoder cache policy: "
                                 << DecoderCachePolicyName(cachePolicy_);
    }
}

std::time_t FileInstanceManager::now() const { return timeSource_(); }

void FileInstanceManager::setDecoderCreator(DecoderCreator creator) {
    decoderCreator_ = std::move(creator);
}

// now() calls the source without testing it, so it must hold a callable.
void FileInstanceManager::setTimeSource(TimeSource source) { timeSource_ = std::move(source); }

void FileInstanceManager::setConfigDir(const std::string& dir) {
    // The read-only state describes the file in the old folder, so it is lifted only when the
    // folder really changes. Setting the same folder again keeps saves refused.
    if (dir != configDir_) libraryReadOnly_ = false;
    configDir_ = dir;
}

void FileInstanceManager::addLegacyConfigDir(const std::string& dir) {
    if (dir.empty()) return;
    // Only the comparison uses the normal form; the folder is stored as it was given.
    const fs::path normal = normalFolder(dir);
    for (const auto& known : legacyConfigDirs_) {
        if (normalFolder(known) == normal) return;
    }
    // Compares with the config directory as set at this moment, so setConfigDir should come first.
    // A later change does not filter the list again.
    if (!configDir_.empty() && normalFolder(configDir_) == normal) return;
    legacyConfigDirs_.push_back(dir);
}

// Accepts a path that is already listed and adds a second entry for it; addFile is the variant
// that refuses.
int32_t FileInstanceManager::addFileInstance(const std::string& path, std::string& error) {
    error.clear();
    try {
        // Classification, the stored path and the duplicate count all work on this canonical form,
        // not on the caller's spelling.
        const std::string p = FileInstance::canonicalPath(path);
        const SourceType type = ClassifySourcePath(p);
        if (type == SourceType::Unsupported) {
            error = "Unsupported source type";
            return -1;
        }
        FileInstance fi;
        fi.sourceType = FileSourceTypeName(type);
        fi.filePath = p;
        fi.fileName = fs::path(p).filename().string();
        fi.importedAt = fi.lastOpened = static_cast<uint64_t>(now());
        // Counted before the push_back below, so the entry does not count itself: the first import
        // of a path gets 0, the next one 1.
        fi.sourceImportIndex = static_cast<int32_t>(std::count_if(
            instances_.begin(), instances_.end(),
            [&](const FileInstance& other) { return other.filePath == p; }));
        fi.clipId = GenerateClipId();
        instances_.push_back(std::move(fi));
        const auto index = static_cast<int32_t>(instances_.size() - 1);
        addToRecentFiles(p);
        LogBuilder(Logger::Info) << "[FileManager] Added file: " << instances_.back().fileName
                                 << " (index=" << index << ")";
        return index;
    } catch (const std::exception& e) {
        error = std::string("Cannot access file: ") + e.what();
        LogBuilder(Logger::Warning) << "[FileManager] addFile failed for " << path << ": " << e.what();
        return -1;
    }
}

int32_t FileInstanceManager::addFile(const std::string& path, std::string& error) {
    error.clear();
    int32_t existing = -1;
    // A path that cannot be checked also yields false here; addFileInstance then meets the same
    // failure and supplies the error text.
    if (isFileOpen(path, existing)) {
        error = "File is already open";
        return -1;
    }
    return addFileInstance(path, error);
}

bool FileInstanceManager::isFileOpen(const std::string& path, int32_t& index) const {
    // Set up front so that index is -1 on each path that returns false, including after an
    // exception.
    index = -1;
    try {
        const std::string p = FileInstance::canonicalPath(path);
        for (size_t i = 0; i < instances_.size(); ++i) {
            // The first match wins, so with repeated imports the lowest index is reported.
            if (instances_[i].filePath == p) {
                index = static_cast<int32_t>(i);
                return true;
            }
        }
    } catch (const std::exception& e) {
        LogBuilder(Logger::Warning) << "[FileManager] Cannot check path " << path << ": " << e.what();
    }
    return false;
}

std::string FileInstanceManager::normalizePath(const std::string& path) const {
    try {
        return FileInstance::canonicalPath(path);
    } catch (const std::exception& e) {
        LogBuilder(Logger::Warning) << "[FileManager] Cannot normalize path " << path << ": " << e.what();
        return path;
    }
}

void FileInstanceManager::removeFile(int32_t index) {
    if (index < 0 || index >= getFileCount()) {
        LogBuilder(Logger::Warning) << "[FileManager] removeFile: invalid index " << index;
        return;
    }
    LogBuilder(Logger::Info) << "[FileManager] Removing file: " << instances_[index].fileName;
    // Must precede the erase, while the index still names this entry in both the list and the
    // cache.
    releaseDecoder(index);
    instances_.erase(instances_.begin() + index);

    // Removing the current clip leaves none selected. Removing an earlier one shifts the
    // selection: with current 3, removing 1 makes it 2, the same clip as before.
    if (currentIndex_ == index) {
        currentIndex_ = -1;
    } else if (currentIndex_ > index) {
        --currentIndex_;
    }

    // Map keys are const, so the map is rebuilt. Removing 1 turns keys 0, 2, 3 into 0, 1, 2; no
    // two collide, because key 1 was released above.
    std::map<int32_t, DecoderCache> rekeyed;
    for (auto& [key, entry] : decoderCache_) {
        rekeyed.emplace(key > index ? key - 1 : key, std::move(entry));
    }
    decoderCache_ = std::move(rekeyed);
}

FileInstance* FileInstanceManager::getFileInstance(int32_t index) {
    if (index < 0 || index >= getFileCount()) return nullptr;
    return &instances_[index];
}

const FileInstance* FileInstanceManager::getFileInstance(int32_t index) const {
    if (index < 0 || index >= getFileCount()) return nullptr;
    return &instances_[index];
}

// Relies on the bounds check in getFileInstance: with nothing selected the index is -1 and the
// result is null.
FileInstance* FileInstanceManager::getCurrentFile() { return getFileInstance(currentIndex_); }

const FileInstance* FileInstanceManager::getCurrentFile() const {
    return getFileInstance(currentIndex_);
}

bool FileInstanceManager::setCurrentFile(int32_t index) {
    if (index < 0 || index >= getFileCount()) {
        LogBuilder(Logger::Warning) << "[FileManager] setCurrentFile: invalid index " << index;
        return false;
    }
    // Selecting the clip that is already current succeeds without touching lastOpened or the
    // cache.
    if (index != currentIndex_) {
        currentIndex_ = index;
        // The new index must be stored first, since eviction spares the entry at currentIndex_; in
        // the reverse order CurrentOnly would keep the previous clip's decoder.
        evictLRUDecoders();
        instances_[index].lastOpened = static_cast<uint64_t>(now());
        LogBuilder(Logger::Info) << "[FileManager] Set current file to: " << instances_[index].fileName
                                 << " (index=" << index << ")";
    }
    return true;
}

void FileInstanceManager::updateCurrentFileState(int32_t frame, const MyPoint& range,
                                                 const UIParams& params, bool playing) {
    FileInstance* fi = getCurrentFile();
    if (fi == nullptr) {
        LogBuilder(Logger::Warning) << "[FileManager] updateCurrentFileState: no current file";
        return;
    }
    fi->currentFrame = frame;
    // Stored as given; the next getDecoder clamps frame and range to the clip's length.
    fi->range = range;
    // With this set, a later open clamps the stored range instead of resetting it to the whole
    // clip.
    fi->rangeInitialized = true;
    fi->uiParams = params;
    // Stops a later open from replacing these settings with the white balance and tint in the
    // clip's header.
    fi->uiParamsInitialized = true;
    fi->isPlaying = playing;
    LogBuilder(Logger::Info) << "[FileManager] updateCurrentFileState index=" << currentIndex_
                             << " file=" << fi->filePath << " frame=" << frame << " range=["
                             << range.start << "," << range.end << "] playing=" << (playing ? 1 : 0)
                             << " exposure=" << params.fExposureCompensation
                             << " lightness=" << params.nLightness << " wb=" << params.nWB
                             << " tint=" << params.fTint << " contrast=" << params.fContrast
                             << " saturation=" << params.fSaturation << " fps=" << params.emsubFPS
                             << " reverse=" << (params.playbackOrder == 1 ? 1 : 0);
}

void FileInstanceManager::addToRecentFiles(const std::string& path) {
    try {
        const std::string p = FileInstance::canonicalPath(path);
        // Removing an existing occurrence before inserting at the front keeps each path unique:
        // adding B to A, B, C gives B, A, C.
        const auto it = std::find(recentFiles_.begin(), recentFiles_.end(), p);
        if (it != recentFiles_.end()) recentFiles_.erase(it);
        recentFiles_.insert(recentFiles_.begin(), p);
        while (recentFiles_.size() > 10) recentFiles_.pop_back();
    } catch (const std::exception& e) {
        LogBuilder(Logger::Warning) << "[FileManager] Cannot add recent file " << path << ": " << e.what();
    }
}

void FileInstanceManager::removeFromRecentFiles(const std::string& path) {
    try {
        const std::string p = FileInstance::canonicalPath(path);
        // A file deleted from disk can still be removed from the list, since canonicalPath does
        // not raise for a missing path.
        std::erase(recentFiles_, p);
    } catch (const std::exception& e) {
        LogBuilder(Logger::Warning) << "[FileManager] Cannot remove recent file " << path << ": "
                                    << e.what();
    }
}

}  // namespace quorvex::core
