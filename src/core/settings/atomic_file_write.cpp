/*
 * Writes the bytes to a fresh temporary file, flushes and closes it, then renames it over the
 * target and syncs the folder. The order carries the guarantee: the data must be on disk before
 * the rename makes it visible under the real name. Each failing step records its status and error
 * text and returns early, so the rename is reached only by a complete file. The test hook is
 * process-wide state, consulted between the close and the rename.
 */
#include "core/settings/atomic_file_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvex::core {

namespace {

AtomicWriteInterruptHook& interruptHook() {
    static AtomicWriteInterruptHook hook;
    return hook;
}

std::string errnoText(int error) { return std::strerror(error); }

// Makes the rename itself durable; a failure here does not undo the replacement, so it is ignored.
void syncFolder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which stands for the current directory.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::filesystem::path AtomicWriteTempPath(const std::filesystem::path& target) {
    auto temp = target;
    // Appended to the whole name, so "a.json" becomes "a.json.tmp". Staying in the target's folder
    // keeps the rename within one directory.
    temp += ".tmp";
    return temp;
}

AtomicWriteResult WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    AtomicWriteResult result;
    result.tempPath = AtomicWriteTempPath(target);
    const char* tempName = result.tempPath.c_str();

    // A stale temporary file (an earlier crash) is replaced; a link planted under that name is
    // removed rather than followed.
    if (::unlink(tempName) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
        result.status = AtomicWriteResult::Status::OpenFailed;
        result.systemError = errnoText(errno);
        return result;
    }
    // O_EXCL refuses a name that reappeared after the unlink, links included. The umask narrows
    // 0666 for a new target.
    const int fd = ::open(tempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.status = AtomicWriteResult::Status::OpenFailed;
        result.systemError = errnoText(errno);
        return result;
    }

    // Takes the error by value because close and unlink may overwrite errno.
    auto failWrite = [&](int error) {
        ::close(fd);
        ::unlink(tempName);
        result.status = AtomicWriteResult::Status::WriteFailed;
        result.systemError = errnoText(error);
        return result;
    };

    // The replacement keeps the permissions the user gave the old file.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    size_t written = 0;
    while (written < bytes.size()) {
        // A write may be partial: if 4096 of 10000 bytes go out, the next call starts at 4096 with
        // 5904 left.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failWrite(errno);
        }
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return failWrite(errno);
    // Handled apart from failWrite, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempName);
        result.status = AtomicWriteResult::Status::WriteFailed;
        result.systemError = errnoText(error);
        return result;
    }

    if (const auto& hook = interruptHook(); hook && hook(result.tempPath)) {
        result.status = AtomicWriteResult::Status::Interrupted;
        return result;
    }

    if (::rename(tempName, target.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempName);
        result.status = AtomicWriteResult::Status::CommitFailed;
        result.systemError = errnoText(error);
        return result;
    }
    // Runs after the replacement has succeeded, so the status stays Ok whatever the sync does.
    syncFolder(target.parent_path());
    return result;
}

void SetAtomicWriteInterruptForTesting(AtomicWriteInterruptHook hook) {
    interruptHook() = std::move(hook);
}

}  // namespace quorvex::core
