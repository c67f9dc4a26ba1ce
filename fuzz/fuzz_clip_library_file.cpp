// libFuzzer target for the clip library file "file_instances_v2.json": any bytes may be on disk;
// the load may refuse the file or skip entries, crashes are not fine. What a load restored must
// come back after a save and a second load: the same clips, in order, the same current clip and
// the same recent files.
//
// Seeds name kSeedClipPath; each input names, in its place, an empty clip kept in the process's
// scratch folder, which passes the existence check: seeds can carry entries that are restored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/file/file_instance_manager.h"
#include "fuzz/fuzz_scratch.h"

namespace {

namespace fs = std::filesystem;
using quorvex::core::FileInstanceManager;

// The name seed files use for a clip that exists; no file is ever made under it.
constexpr std::string_view kSeedClipPath = "/tmp/quorvex-fuzz-library-clip.qvxc";

const std::string& restorableClipPath() {
    static const std::string path = [] {
        const fs::path clip = quorvex::fuzz::fuzzScratchFolder() / "library-clip.qvxc";
        quorvex::fuzz::writeFuzzInput(clip, nullptr, 0);
        return clip.string();
    }();
    return path;
}

// The input with every kSeedClipPath naming the restorable clip instead.
std::string withRestorableClip(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t at = text.find(kSeedClipPath); at != std::string::npos;
         at = text.find(kSeedClipPath, at + restorableClipPath().size())) {
        text.replace(at, kSeedClipPath.size(), restorableClipPath());
    }
    return text;
}

struct Restored {
    std::vector<std::string> clips;  // clip id and path of each entry
    std::vector<std::string> recentFiles;
    int32_t currentIndex = -1;
    bool operator==(const Restored&) const = default;
};

Restored restore(FileInstanceManager& manager) {
    Restored restored;
    for (int32_t i = 0; i < manager.getFileCount(); ++i) {
        const auto* entry = manager.getFileInstance(i);
        restored.clips.push_back(entry->clipId + '\n' + entry->filePath);
    }
    restored.recentFiles = manager.getRecentFiles();
    restored.currentIndex = manager.getCurrentIndex();
    return restored;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvex::fuzz::quietFuzzLogging();
    static const fs::path folder = quorvex::fuzz::fuzzScratchFolder() / "library";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    const std::string library = withRestorableClip(data, size);
    quorvex::fuzz::writeFuzzInput(folder / "file_instances_v2.json",
                                  reinterpret_cast<const uint8_t*>(library.data()), library.size());

    Restored first;
    {
        FileInstanceManager manager;
        manager.setConfigDir(folder.string());
        manager.loadFromSettings();
        first = restore(manager);
        const bool saved = manager.saveToSettingsChecked();
        manager.setConfigDir("");  // no second save on destruction
        if (!saved) return 0;      // a file this build must not replace
    }
    FileInstanceManager manager;
    manager.setConfigDir(folder.string());
    manager.loadFromSettings();
    const Restored second = restore(manager);
    manager.setConfigDir("");
    if (!(second == first)) std::abort();
    return 0;
}
