/*
 * Compares each warning with the last one logged and passes on only changed text.
 */
#include "app/ui/widgets/once_per_change_log.h"

#include "core/utils/logger.h"

namespace quorvex::app::ui {

bool OncePerChangeLog::warn(const std::string& text) {
    if (text == last_) return false;
    last_ = text;
    Logger::log(Logger::Warning, text);
    return true;
}

}  // namespace quorvex::app::ui
