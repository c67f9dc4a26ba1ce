#include "app/ui/clip_library_filter.h"

#include <filesystem>
#include <system_error>

#include "core/decoder/source_type.h"
#include "core/file/file_instance_manager.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

// Something is there that the file system can tell about; a path it cannot reach (an unplugged
// drive, a folder without search permission) is no answer.
bool somethingExistsAt(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

}  // namespace

int dropUnsupportedRestoredClips(core::FileInstanceManager& library) {
    int removed = 0;
    for (int index = library.getFileCount() - 1; index >= 0; --index) {
        const core::FileInstance* instance = library.getFileInstance(index);
        if (instance == nullptr) continue;
        if (core::ClassifySourcePath(instance->filePath) != core::SourceType::Unsupported) continue;
        // A clip whose file is away stays, shown missing, until its file returns.
        if (!somethingExistsAt(instance->filePath)) continue;
        LogBuilder(Logger::Warning) << "[ImportProgress] Filtering unsupported restored file: " << instance->filePath;
        library.removeFile(index);
        ++removed;
    }
    if (removed > 0) library.saveToSettings();
    return removed;
}

}  // namespace quorvex::app::ui
