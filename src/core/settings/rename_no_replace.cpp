/*
 * Renames a file without replacing an existing one, trying three methods from strongest to
 * weakest. RenameNoReplace() moves on only when the error says the file system lacks the current
 * method; a taken name or a refused permission ends it at once.
 */
#include "core/settings/rename_no_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quorvex::core {

namespace {

bool fail(std::error_code& error, int code) {
    error.assign(code, std::generic_category());
    return false;
}

// A hard link fails on an existing name, where rename would not.
bool linkThenUnlink(const std::filesystem::path& from, const std::filesystem::path& to,
                    std::error_code& error, int& linkError) {
    // Stays 0 when the link worked but the unlink failed, which the caller treats as final.
    linkError = 0;
    if (::link(from.c_str(), to.c_str()) != 0) {
        linkError = errno;
        return fail(error, linkError);
    }
    if (::unlink(from.c_str()) != 0) {
        // Saved first, because removing the new link may overwrite errno.
        const int unlinkError = errno;
        ::unlink(to.c_str());
        return fail(error, unlinkError);
    }
    return true;
}

}  // namespace

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error) {
    error.clear();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    const int renameError = errno;
    // Only a file system without the flag falls through; every other answer is final.
    if (renameError != EINVAL && renameError != ENOSYS && renameError != ENOTSUP)
        return fail(error, renameError);

    int linkError = 0;
    if (linkThenUnlink(from, to, error, linkError)) return true;
    if (linkError != EPERM && linkError != ENOTSUP && linkError != EXDEV && linkError != EMLINK)
        return false;
    // symlink_status sees a dangling link as a taken name.
    std::error_code statusError;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, statusError)))
        return fail(error, EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(error, errno);
    // Drops the error left by the failed link.
    error.clear();
    return true;
}

}  // namespace quorvex::core
