// The clip library file "file_instances_v2.json": save, load with its search through older names
// and legacy folders, the per-entry restore rules, and the safety copy of an unreadable file.
//
// The user's library is never lost to this code: saves replace the file atomically (temporary
// file, flush, rename); an unreadable file is moved aside before anything can overwrite it; a file
// from a newer build or another program is left untouched and saving is refused.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "core/decoder/source_type.h"
#include "core/file/clip_id.h"
#include "core/file/file_instance_manager.h"
#include "core/settings/atomic_file_write.h"
#include "core/settings/move_aside.h"
#include "core/utils/logger.h"

namespace quorvex::core {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Saves and the migration of a legacy file write to this name; the older name below is only looked
// for when loading.
constexpr const char* kLibraryFileName = "file_instances_v2.json";
constexpr const char* kLegacyLibraryFileName = "file_instances.json";
constexpr const char* kLibraryFormat = "quorvex.file-instances";
constexpr const char* kCorruptPrefix = "file_instances.corrupt.";
constexpr const char* kCorruptSuffix = ".json";
// Counts the copy just made as well, so at most four earlier ones stay beside it.
constexpr size_t kMaxCorruptBackups = 5;

// True when nothing exists at the path; other file-system errors are raised.
bool CheckStoredFileAccess(const std::string& path) {
    // The overload without an error code throws when the status cannot be determined, and both
    // callers catch that. Links are followed, so a link whose target is gone counts as missing.
    const fs::file_status status = fs::status(path);
    return status.type() == fs::file_type::not_found || status.type() == fs::file_type::none;
}

// Modification time in whole seconds since the epoch; 0 when unknown or not after the epoch.
uint64_t SourceFileEpochSeconds(const std::string& path) {
    if (path.empty()) return 0;
    struct stat info {};
    // The sign is tested before the cast, because a negative time would turn into a huge unsigned
    // number.
    if (::stat(path.c_str(), &info) != 0 || info.st_mtime <= 0) return 0;
    return static_cast<uint64_t>(info.st_mtime);
}

const char* flag(bool value) { return value ? "1" : "0"; }

// The current file's position and flags, logged after a save or a load names what was kept.
void logCurrentFileState(const char* step, int32_t currentIndex, const FileInstance& fi) {
    LogBuilder(Logger::Info) << "[FileManager] " << step << " currentIndex=" << currentIndex
                             << " file=" << fi.filePath << " frame=" << fi.currentFrame
                             << " range=[" << fi.range.start << "," << fi.range.end
                             << "] playing=" << flag(fi.isPlaying)
                             << " rangeInitialized=" << flag(fi.rangeInitialized)
                             << " uiInitialized=" << flag(fi.uiParamsInitialized);
}

// Recognises the names given to safety copies, so that pruning leaves the library itself and other
// files in the folder alone.
bool isCorruptBackupName(const std::string& name) {
    const std::string prefix = kCorruptPrefix;
    const std::string suffix = kCorruptSuffix;
    // Prefix and suffix take 23 and 5 characters, so more than 28 means there is something between
    // them. The length test has to come first: it keeps the subtraction for the suffix position
    // from wrapping around on a short name.
    return name.size() > 28 && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A safety copy considered for pruning. Its write time is read once, when the list is built, so
// the sort compares fixed values.
struct Backup {
    fs::path path;
    fs::file_time_type modified;
};

// Newest first; equal times by name, newest name first.
void sortNewestFirst(std::vector<Backup>& backups) {
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
        if (a.modified != b.modified) return a.modified > b.modified;
        return a.path.filename() > b.path.filename();
    });
}

// A path that is not valid UTF-8 cannot be written as JSON text; it is written with replacement
// characters instead of failing the whole save.
std::string dumpLibrary(const json& root) {
    try {
        // The default error handling of dump is strict and throws type_error on invalid UTF-8,
        // which is what leads to the second attempt below.
        return root.dump(4);
    } catch (const json::type_error& e) {
        LogBuilder(Logger::Warning) << "[FileManager] Library holds text that is not valid UTF-8; "
                                       "writing it with replacement characters: "
                                    << e.what();
        // Same four-space indent as above. The false leaves non-ASCII characters unescaped, and
        // the replace handler puts U+FFFD where bytes are invalid, so the text written there no
        // longer equals the original path.
        return root.dump(4, ' ', false, json::error_handler_t::replace);
    }
}

}  // namespace

std::string FileInstanceManager::libraryFilePath() const {
    return (fs::path(configDir_) / kLibraryFileName).string();
}

// Builds the whole library as one JSON document from the entries, the recent files and the current
// position, and hands it to the atomic writer. True is returned only when that writer reports Ok;
// an empty config folder, a read-only session, a failed write and a standard exception all give
// false, so the caller has to check the result to know whether the changes reached the disk.
bool FileInstanceManager::saveToSettingsChecked() {
    if (configDir_.empty()) return false;
    LogBuilder(Logger::Info) << "[FileManager] Saving file instances and recent files";
    if (const FileInstance* fi = getCurrentFile()) {
        logCurrentFileState("saveToSettings", currentIndex_, *fi);
    } else {
        LogBuilder(Logger::Info) << "[FileManager] saveToSettings currentIndex=" << currentIndex_
                                 << " file=<none>";
    }

    const std::string path = libraryFilePath();
    // Set by a load that found a library it could not take over or move away. The test stands
    // before any folder is created or file written, and a later call of loadFromSettings clears
    // the flag again.
    if (libraryReadOnly_) {
        LogBuilder(Logger::Error) << "[FileManager] Not saving: " << path
                                  << " is kept read-only for this session";
        return false;
    }
    try {
        std::error_code ec;
        // An error while looking counts as "not a folder". Creating it then throws if that is
        // impossible, and the handler below turns the exception into a failed save.
        if (!fs::is_directory(configDir_, ec)) fs::create_directories(configDir_);

        json root;
        // The id is written only when a clip is current, while the index is written regardless.
        // Loading prefers the id because entries skipped on load shift the positions: a clip saved
        // at index 2 sits at index 1 once the first entry is dropped.
        if (const FileInstance* fi = getCurrentFile()) root["currentClipId"] = fi->clipId;
        root["currentFileIndex"] = currentIndex_;
        root["fileInstances"] = json::array();
        for (const auto& fi : instances_) root["fileInstances"].push_back(fi.toJson());
        root["format"] = kLibraryFormat;
        root["recentFiles"] = recentFiles_;
        root["schemaRevision"] = 0;
        // Has to stay among the versions loadFromSettings accepts, otherwise the next start would
        // refuse the file and keep it read-only.
        root["schemaVersion"] = 2;

        // The text is complete in memory before the writer is called, so an exception while
        // serialising leaves the previous library as it was.
        const AtomicWriteResult written = WriteFileAtomically(path, dumpLibrary(root));
        switch (written.status) {
        case AtomicWriteResult::Status::Ok:
            LogBuilder(Logger::Info) << "[FileManager] Saved to: " << path;
            return true;
        case AtomicWriteResult::Status::OpenFailed:
            LogBuilder(Logger::Error) << "[FileManager] Failed to save: " << path << " ("
                                      << written.systemError << ")";
            return false;
        default:
            LogBuilder(Logger::Error) << "[FileManager] Failed to write: " << path << " ("
                                      << written.systemError << ")";
            return false;
        }
    } catch (const std::exception& e) {
        LogBuilder(Logger::Error) << "[FileManager] Exception during save: " << e.what();
        return false;
    }
}

// Picks the first library file that exists, copies a legacy one to the current name, checks
// version and format, and then rebuilds the recent files, the entries and the current index in
// that order. Failures are handled by kind. A file that cannot be opened or is not understood
// stays in place and blocks saving; damaged content raises an exception, which ends in
// backupCorruptConfigIfNeeded; a single bad entry costs only itself.
void FileInstanceManager::loadFromSettings() {
    if (configDir_.empty()) return;
    LogBuilder(Logger::Info) << "[FileManager] Loading file instances and recent files from "
                             << configDir_;
    // Each load decides afresh, so a library that was refused earlier can be saved again once it
    // loads normally.
    libraryReadOnly_ = false;
    movedAsidePath_.clear();
    const std::string target = libraryFilePath();
    auto keepReadOnlyIfTarget = [&](const std::string& found) {
        // The first candidate is the very string held in target, so a plain text comparison is
        // enough. For a legacy file saving stays allowed, since it goes to a different path.
        if (found != target) return;  // a legacy file is never written to
        libraryReadOnly_ = true;
        LogBuilder(Logger::Warning) << "[FileManager] Keeping " << target
                                    << " read-only: changes to the clip library will not be saved";
    };

    try {
        // 2. Which file.
        std::vector<std::pair<std::string, bool>> candidates = {
            {target, false}, {(fs::path(configDir_) / kLegacyLibraryFileName).string(), true}};
        // The order of the list is the order of preference: both names in the config folder first,
        // then each legacy folder in turn, with the newer name ahead of the older one.
        for (const auto& dir : legacyConfigDirs_) {
            // An empty folder would produce a bare file name, which would be looked up in the
            // working directory.
            if (dir.empty()) continue;
            candidates.emplace_back((fs::path(dir) / kLibraryFileName).string(), true);
            candidates.emplace_back((fs::path(dir) / kLegacyLibraryFileName).string(), true);
        }
        std::string found;
        bool legacy = false;
        for (const auto& [candidate, isLegacy] : candidates) {
            // This overload throws on errors other than absence, so a library that cannot be
            // examined is not passed over in favour of an older file.
            if (fs::exists(candidate)) {
                found = candidate;
                legacy = isLegacy;
                break;
            }
        }
        // Returning here leaves the entries and recent files in memory as they were. The read-only
        // flag is already cleared, so the next save may create the file.
        if (found.empty()) {
            LogBuilder(Logger::Info) << "[FileManager] No config file found, starting fresh";
            return;
        }

        // 3. A legacy file is copied to the current name; the load goes on from the original.
        if (legacy) {
            LogBuilder(Logger::Info) << "[FileManager] Loading legacy config path: " << found;
            std::error_code ec;
            if (found != target && fs::exists(found, ec) && !fs::exists(target, ec)) {
                std::string error;
                // The config folder may not exist yet when the file was found in a legacy folder.
                fs::create_directories(fs::path(target).parent_path(), ec);
                if (ec) error = ec.message();
                if (error.empty()) {
                    std::ifstream in(found, std::ios::binary);
                    std::ostringstream bytes;
                    // The bytes are copied as they are instead of being parsed and written again,
                    // so fields this code does not know survive in the copy.
                    bytes << in.rdbuf();
                    // Also catches a file that could not be opened, as that leaves the stream
                    // failed without reaching its end.
                    if (!in.good() && !in.eof()) {
                        error = "cannot read the legacy file";
                    } else if (!fs::exists(target, ec)) {
                        const auto written = WriteFileAtomically(target, bytes.str());
                        if (!written.ok()) error = written.systemError;
                    }
                }
                // A failed copy is only logged. The load still reads the original, and a later
                // save writes the current name anyway.
                if (!error.empty()) {
                    LogBuilder(Logger::Warning) << "[FileManager] Failed to migrate legacy config from "
                                                << found << " to " << target << " error=" << error;
                } else {
                    LogBuilder(Logger::Info) << "[FileManager] Migrated legacy config from " << found
                                             << " to " << target;
                }
            }
        }

        // 4-6. Read.
        std::ifstream in(found, std::ios::binary);
        // The file exists but cannot be opened. Its content may be intact, so it is not treated as
        // corrupt or moved; saving is blocked instead.
        if (!in.is_open()) {
            LogBuilder(Logger::Warning) << "[FileManager] Failed to read config file";
            keepReadOnlyIfTarget(found);
            return;
        }
        // Malformed JSON throws to the handlers at the end. Unwinding closes the stream before
        // they run, so the file is no longer held open when it is moved aside.
        const json root = json::parse(in);
        in.close();
        // Valid JSON of another kind, such as an array, takes the same path as a damaged file.
        if (!root.is_object()) throw std::runtime_error("file instance config root is not an object");

        // 7. Only what this build understands is loaded; anything else is left as it is.
        const int schemaVersion = root.value("schemaVersion", 1);
        // A file without a version counts as version 1. This test and the format test come before
        // anything is cleared, so a refused file leaves the lists in memory untouched.
        if (schemaVersion != 1 && schemaVersion != 2) {
            LogBuilder(Logger::Warning) << "[FileManager] Unsupported file instance schemaVersion="
                                        << schemaVersion << "; ignoring config";
            keepReadOnlyIfTarget(found);
            return;
        }
        // A missing format name passes, because the default is the expected name itself.
        if (root.value("format", std::string(kLibraryFormat)) != kLibraryFormat) {
            LogBuilder(Logger::Warning) << "[FileManager] Unknown file instance config format; ignoring config";
            keepReadOnlyIfTarget(found);
            return;
        }

        // 8. Recent files.
        int skippedUnknownType = 0, skippedRecentMissing = 0, keptMissing = 0, skippedExceptions = 0;
        recentFiles_.clear();
        if (root.contains("recentFiles")) {
            for (const auto& value : root.at("recentFiles")) {
                const auto recent = value.get<std::string>();
                if (recent.empty()) continue;
                // One unreachable recent file must not cost the user the whole library.
                try {
                    // Unlike a clip, a missing recent file is dropped, and the next save writes
                    // the list without it.
                    if (CheckStoredFileAccess(recent)) {
                        ++skippedRecentMissing;
                        continue;
                    }
                } catch (const std::exception& e) {
                    LogBuilder(Logger::Warning) << "[FileManager] Recent file skipped: path=" << recent
                                                << " error=" << e.what();
                    ++skippedRecentMissing;
                    continue;
                }
                recentFiles_.push_back(recent);
            }
        }
        LogBuilder(Logger::Info) << "[FileManager] Loaded " << recentFiles_.size() << " recent files";

        // 9. Which clip was current.
        instances_.clear();
        // Stays at -1, meaning no current clip, unless one of the searches after the entries finds
        // a match. The decoder cache is emptied along with the list, so nothing cached for the
        // previous entries is carried over.
        currentIndex_ = -1;
        decoderCache_.clear();
        const int savedIndex = root.value("currentFileIndex", -1);
        std::string savedClipId;
        if (root.contains("currentClipId")) savedClipId = root.at("currentClipId").get<std::string>();
        std::string savedPath;
        // Without a saved id the index is the only hint. It counts positions in the stored array,
        // so it is turned into a path here, before skipped entries can shift the positions.
        if (savedClipId.empty()) {
            try {
                if (root.contains("fileInstances") && savedIndex >= 0 &&
                    static_cast<size_t>(savedIndex) < root.at("fileInstances").size()) {
                    savedPath = root.at("fileInstances").at(savedIndex).value("filePath", std::string());
                }
            } catch (const std::exception&) {
                savedPath.clear();
            }
        }

        // 10. Entries.
        if (root.contains("fileInstances")) {
            for (const json& element : root.at("fileInstances")) {
                FileInstance fi;
                try {
                    // The inner handler confines a bad entry to itself; without it the exception
                    // would reach the outer one and the whole library would be moved aside.
                    fi = FileInstance::fromJson(element);
                } catch (const std::exception& e) {
                    LogBuilder(Logger::Warning) << "[FileManager] Restore skip: invalid entry error="
                                                << e.what();
                    ++skippedExceptions;
                    continue;
                }
                if (fi.filePath.empty()) continue;
                // An entry stored without a type takes the one its path is classified as, so the
                // comparison further down has something to match.
                if (fi.sourceType.empty()) fi.sourceType = FileSourceTypeName(ClassifySourcePath(fi.filePath));
                if (!IsKnownFileSourceType(fi.sourceType)) {
                    LogBuilder(Logger::Warning) << "[FileManager] Restore skip: unknown sourceType="
                                                << fi.sourceType;
                    ++skippedUnknownType;
                    continue;
                }
                // A clip whose file cannot be reached now (an unplugged drive, a card taken out)
                // stays with its settings; the window shows it as missing until the file returns.
                bool missing = false;
                try {
                    missing = CheckStoredFileAccess(fi.filePath);
                    if (missing)
                        LogBuilder(Logger::Warning)
                            << "[FileManager] Restore keep: treat-as-missing reason=file-not-found path="
                            << fi.filePath << " action=shown-missing";
                } catch (const std::exception& e) {
                    // An error while checking counts as missing, not as a reason to drop the clip,
                    // so its settings are kept.
                    missing = true;
                    LogBuilder(Logger::Warning)
                        << "[FileManager] Restore keep: treat-as-missing reason=exception-while-checking path="
                        << fi.filePath << " error=" << e.what() << " action=shown-missing";
                }
                // Type and path are compared only for a file that can be reached. A missing clip
                // keeps the type it was saved with and goes on to the steps below.
                if (missing) {
                    ++keptMissing;
                } else {
                    const SourceType type = ClassifySourcePath(fi.filePath);
                    if (type == SourceType::Unsupported || fi.sourceType != FileSourceTypeName(type)) {
                        LogBuilder(Logger::Warning)
                            << "[FileManager] Restore skip: unsupported or mismatched source path="
                            << fi.filePath;
                        ++skippedUnknownType;
                        continue;
                    }
                }
                // The import time is filled from the first source that is not 0: the stored value,
                // the last opening, the modification time of the source file, and finally now().
                // With both stored values 0 and a file time of 1700000000, the result is
                // 1700000000.
                if (fi.importedAt == 0) fi.importedAt = fi.lastOpened;
                // The JSON is asked instead of the field, because 0 is a valid index and would not
                // show that the key was absent. The entry is not in the list yet, so the count
                // covers the earlier ones with the same path: the third such clip gets 2.
                if (!element.contains("sourceImportIndex")) {
                    fi.sourceImportIndex = static_cast<int32_t>(std::count_if(
                        instances_.begin(), instances_.end(),
                        [&](const FileInstance& other) { return other.filePath == fi.filePath; }));
                }
                // The new id exists in memory only until the next save writes it.
                if (fi.clipId.empty()) fi.clipId = GenerateClipId();
                if (fi.importedAt == 0) fi.importedAt = SourceFileEpochSeconds(fi.filePath);
                if (fi.importedAt == 0) fi.importedAt = static_cast<uint64_t>(now());
                instances_.push_back(std::move(fi));
            }
        }

        // 11. Current entry: by id, else by the path of the saved index.
        for (size_t i = 0; i < instances_.size() && !savedClipId.empty(); ++i) {
            // Entries dropped above do not matter here, as the id does not depend on the position.
            if (instances_[i].clipId == savedClipId) {
                currentIndex_ = static_cast<int32_t>(i);
                break;
            }
        }
        // Runs only when no id was stored. If a stored id no longer matches an entry, nothing
        // becomes current. Where several clips share the path, the first one wins.
        if (currentIndex_ < 0 && savedClipId.empty() && !savedPath.empty()) {
            for (size_t i = 0; i < instances_.size(); ++i) {
                if (instances_[i].filePath == savedPath) {
                    currentIndex_ = static_cast<int32_t>(i);
                    break;
                }
            }
        }
        LogBuilder(Logger::Info) << "[FileManager] Loaded " << instances_.size()
                                 << " file instances (restored currentIndex=" << currentIndex_ << ")";
        // Clips kept as missing are included in the restored number, not added to it. Entries
        // without a path appear in none of the counts, and the two bookmark figures are fixed at
        // 0.
        LogBuilder(Logger::Info) << "[FileManager] Restore summary: restored=" << instances_.size()
                                 << " skippedUnknownType=" << skippedUnknownType
                                 << " skippedRecentMissing=" << skippedRecentMissing
                                 << " skippedRecentInvalidBookmark=0 keptMissing=" << keptMissing
                                 << " skippedInvalidBookmark=0 skippedExceptions=" << skippedExceptions;
        if (const FileInstance* fi = getCurrentFile()) {
            logCurrentFileState("loadFromSettings", currentIndex_, *fi);
        } else {
            LogBuilder(Logger::Info) << "[FileManager] loadFromSettings currentIndex=" << currentIndex_
                                     << " file=<none> savedCurrentClipId=" << savedClipId
                                     << " savedCurrentPath=" << savedPath;
        }
    } catch (const std::exception& e) {
        LogBuilder(Logger::Error) << "[FileManager] Exception during load: " << e.what();
        // Has to happen during the load: the next save would otherwise replace the unreadable file
        // with whatever is in memory.
        backupCorruptConfigIfNeeded();
    } catch (...) {
        LogBuilder(Logger::Error) << "[FileManager] Exception during load: unknown";
        backupCorruptConfigIfNeeded();
    }
}

// Keeps the unreadable content either way: it is moved to a safety copy and saving stays possible,
// or it remains in place and saving is refused for as long as the flag is set.
void FileInstanceManager::backupCorruptConfigIfNeeded() {
    if (moveCorruptLibraryAside()) return;
    libraryReadOnly_ = true;
    LogBuilder(Logger::Warning) << "[FileManager] Keeping " << libraryFilePath()
                                << " read-only: changes to the clip library will not be saved";
}

// True means that nothing unreadable stands at the library path any more, which includes having no
// config folder or no file there. False is returned when looking for the file or moving it threw.
// A failure while pruning old copies does not change the result.
bool FileInstanceManager::moveCorruptLibraryAside() {
    if (configDir_.empty()) return true;
    const fs::path target = libraryFilePath();
    try {
        // After a failed legacy load that had already been migrated, the file found here is the
        // copy under the current name; the original stays where it was.
        if (!fs::exists(target)) return true;  // a legacy file that failed to load is never moved

        const fs::path moved = MoveFileAside(target, kCorruptPrefix, kCorruptSuffix);
        // Recorded only after the move has returned, so the member does not name a copy that was
        // not made.
        movedAsidePath_ = moved.string();
        LogBuilder(Logger::Warning) << "[FileManager] Backed up corrupt config to: " << moved.string();

        // Keep the newest copies; only our own safety copies are ever removed.
        try {
            std::vector<Backup> backups;
            for (const auto& entry : fs::directory_iterator(configDir_)) {
                if (!entry.is_regular_file()) continue;
                if (!isCorruptBackupName(entry.path().filename().string())) continue;
                backups.push_back({entry.path(), fs::last_write_time(entry.path())});
            }
            sortNewestFirst(backups);
            // The copy just made is kept whatever its time stamp says.
            std::erase_if(backups, [&](const Backup& b) { return b.path == moved; });
            // The added 1 stands for the copy just made, which was taken out of the list. With
            // seven older copies three are removed, leaving four and the new one.
            while (backups.size() + 1 > kMaxCorruptBackups) {
                // Sorted newest first, the last element is the oldest. The path is copied because
                // pop_back destroys the element it came from.
                const fs::path oldest = backups.back().path;
                backups.pop_back();
                fs::remove(oldest);
                LogBuilder(Logger::Info) << "[FileManager] Pruned old corrupt backup: " << oldest.string();
            }
        } catch (const std::exception& e) {
            // The library has already been moved at this point, so leftover copies are only worth
            // a warning.
            LogBuilder(Logger::Warning) << "[FileManager] Could not prune old corrupt backups: " << e.what();
        }
        return true;
    } catch (const std::exception& e) {
        LogBuilder(Logger::Error) << "[FileManager] Could not move unreadable config aside: " << e.what();
        // Tells the caller that the file is still in place, which makes it block saving.
        return false;
    }
}

}  // namespace quorvex::core
