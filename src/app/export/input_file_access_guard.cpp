/*
 * Implements the guard as an empty shell: the path is ignored and the queries return fixed
 * answers.
 */
#include "app/export/input_file_access_guard.h"

namespace quorvex::app {

struct InputFileAccessGuard::Impl {};

InputFileAccessGuard::InputFileAccessGuard(const QString&) : impl_(std::make_unique<Impl>()) {}
// Defaulted here, after Impl is defined, because unique_ptr needs the complete type to delete it.
InputFileAccessGuard::~InputFileAccessGuard() = default;
InputFileAccessGuard::InputFileAccessGuard(InputFileAccessGuard&& other) noexcept = default;
InputFileAccessGuard& InputFileAccessGuard::operator=(InputFileAccessGuard&& other) noexcept =
    default;

bool InputFileAccessGuard::isRequiredAndMissing() const { return false; }

void SaveInputFileBookmarks(const QStringList&) {}

QString InputBookmarkAccessStateForLog(const InputFileAccessGuard&) {
    return QStringLiteral("not-required");
}

}  // namespace quorvex::app
