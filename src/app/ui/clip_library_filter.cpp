#include "app/ui/clip_library_filter.h"

#include "core/decoder/source_type.h"
#include "core/file/file_instance_manager.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {

int dropUnsupportedRestoredClips(core::FileInstanceManager& library) {
    int removed = 0;
    for (int index = library.getFileCount() - 1; index >= 0; --index) {
        const core::FileInstance* instance = library.getFileInstance(index);
        if (instance == nullptr) continue;
        if (core::ClassifySourcePath(instance->filePath) != core::SourceType::Unsupported) continue;
        LogBuilder(Logger::Warning) << "[ImportProgress] Filtering unsupported restored file: " << instance->filePath;
        library.removeFile(index);
        ++removed;
    }
    if (removed > 0) library.saveToSettings();
    return removed;
}

}  // namespace quorvex::app::ui
