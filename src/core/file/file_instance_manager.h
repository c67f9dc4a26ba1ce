// The clip library of the running application: the import list with per-clip state, which clip
// is current, the recent files, the library file in the config directory, and a small cache of
// open decoders. User-interface thread only; no locks. Pointers returned by the getters stay
// valid until the list changes.
//
// No operation raises: file-system, decoder and JSON failures are logged (prefix "[FileManager] ")
// and reported through the result.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/decoder/decoder.h"
#include "core/file/decoder_cache_policy.h"
#include "core/file/file_instance.h"

namespace quorvex::core {

class FileInstanceManager {
public:
    struct DecoderCache {
        std::shared_ptr<Decoder> decoder;
        std::time_t lastUse = 0;  // seconds since the epoch
        uint64_t estimatedMemoryMB = 0;
    };

    // Creates an unopened decoder for a path; CreateDecoderForSource unless replaced (tests).
    using DecoderCreator = std::function<std::shared_ptr<Decoder>(const std::string& path)>;
    // Seconds since the epoch; std::time unless replaced (tests).
    using TimeSource = std::function<std::time_t()>;

    // Reads QUORVEX_DECODER_CACHE_SIZE and QUORVEX_DECODER_CACHE_POLICY; loads nothing.
    FileInstanceManager();
    // Saves the library once.
    ~FileInstanceManager();
    FileInstanceManager(const FileInstanceManager&) = delete;
    FileInstanceManager& operator=(const FileInstanceManager&) = delete;

    // Empty turns persistence off.
    void setConfigDir(const std::string& dir);
    const std::string& getConfigDir() const { return configDir_; }
    // Older folders the loader also searches, in registration order; duplicates (compared in
    // lexically normal form) and the config directory itself are ignored.
    void addLegacyConfigDir(const std::string& dir);
    const std::vector<std::string>& getLegacyConfigDirs() const { return legacyConfigDirs_; }

    // Import list. Both return the new index, or -1 with error set.
    int32_t addFileInstance(const std::string& path, std::string& error);
    int32_t addFile(const std::string& path, std::string& error);  // refuses a path already listed
    bool isFileOpen(const std::string& path, int32_t& index) const;
    std::string normalizePath(const std::string& path) const;
    void removeFile(int32_t index);
    FileInstance* getFileInstance(int32_t index);
    const FileInstance* getFileInstance(int32_t index) const;
    FileInstance* getCurrentFile();
    const FileInstance* getCurrentFile() const;
    int32_t getFileCount() const { return static_cast<int32_t>(instances_.size()); }
    int32_t getCurrentIndex() const { return currentIndex_; }
    bool setCurrentFile(int32_t index);
    void updateCurrentFileState(int32_t frame, const MyPoint& range, const UIParams& params,
                                bool playing);

    // Recent files: canonical paths, newest first, at most 10 after an addition.
    void addToRecentFiles(const std::string& path);
    void removeFromRecentFiles(const std::string& path);
    std::vector<std::string> getRecentFiles() const { return recentFiles_; }

    // The library file "file_instances_v2.json" (see clip_library_file.cpp).
    bool saveToSettingsChecked();
    bool saveToSettings() { return saveToSettingsChecked(); }
    void loadFromSettings();
    void backupCorruptConfigIfNeeded();
    // True when the library file on disk must not be replaced (written by a newer build or
    // another program, or unreadable and not moved aside); saves are refused.
    bool isLibraryReadOnly() const { return libraryReadOnly_; }
    // Where the last load moved an unreadable library file; empty when it moved none.
    const std::string& movedAsidePath() const { return movedAsidePath_; }

    // Decoder cache (see decoder_cache.cpp).
    std::shared_ptr<Decoder> getDecoder(int32_t index);
    void releaseDecoder(int32_t index);
    void releaseDecoderByPath(const std::string& path);
    void evictLRUDecoders();
    void pruneUnusedDecoders() { evictLRUDecoders(); }
    void setDecoderCachePolicy(DecoderCachePolicy policy);
    DecoderCachePolicy getDecoderCachePolicy() const { return cachePolicy_; }
    void setMaxCachedDecoders(int32_t n);
    int32_t getMaxCachedDecoders() const { return maxCachedDecoders_; }
    static uint64_t estimateDecoderMemory(const std::shared_ptr<Decoder>& decoder);

    void setDecoderCreator(DecoderCreator creator);
    void setTimeSource(TimeSource source);

private:
    std::time_t now() const;
    std::string libraryFilePath() const;
    void readCacheSettingsFromEnvironment();
    std::shared_ptr<Decoder> getDecoderUnchecked(int32_t index);
    // True when nothing unreadable is left at the library path.
    bool moveCorruptLibraryAside();

    std::string configDir_;
    std::vector<std::string> legacyConfigDirs_;
    std::vector<FileInstance> instances_;
    int32_t currentIndex_ = -1;
    std::vector<std::string> recentFiles_;
    std::map<int32_t, DecoderCache> decoderCache_;
    DecoderCachePolicy cachePolicy_ = DecoderCachePolicy::CurrentOnly;
    int32_t maxCachedDecoders_ = 3;
    bool libraryReadOnly_ = false;
    std::string movedAsidePath_;
    DecoderCreator decoderCreator_;
    TimeSource timeSource_;
};

}  // namespace quorvex::core
