// Brackets access to a user-chosen input file. On platforms that grant file access only through
// stored per-file permissions the guard would keep that access alive; here no permission is
// needed, so the guard holds nothing and the bookmark store does nothing.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace quorvex::app {

class InputFileAccessGuard {
public:
    explicit InputFileAccessGuard(const QString& path);
    ~InputFileAccessGuard();
    InputFileAccessGuard(InputFileAccessGuard&& other) noexcept;
    InputFileAccessGuard& operator=(InputFileAccessGuard&& other) noexcept;
    InputFileAccessGuard(const InputFileAccessGuard&) = delete;
    InputFileAccessGuard& operator=(const InputFileAccessGuard&) = delete;

    // Whether access needs a stored permission that is not available: never here.
    bool isRequiredAndMissing() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

void SaveInputFileBookmarks(const QStringList& paths);
// The guard's permission state for log lines: always "not-required" here.
QString InputBookmarkAccessStateForLog(const InputFileAccessGuard& guard);

}  // namespace quorvex::app
