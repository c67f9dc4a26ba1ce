/*
 * Writes an output under a temporary name beside its final one, flushes it and then renames it
 * without replacing anything, so an unfinished file does not show under the final name.
 * PublishExportFile and WriteNewExportFile give up on a taken name and delete the temporary;
 * PublishExportOutput goes on to the next name and keeps the temporary if it fails.
 * WriteNewExportFile shows the order: create, write, close, publish. systemError is set only on
 * failures that carry a system error code, so the caller starts it at 0.
 */
#include "app/export/export_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "app/export/output_naming.h"
#include "core/settings/rename_no_replace.h"

namespace quorvex::app {

namespace {

std::string errnoText(int error) { return std::strerror(error); }

void noteSystemError(int* systemError, int error) {
    if (systemError != nullptr) *systemError = error;
}

bool flushToDisk(const std::string& path, std::string& error, int* systemError) {
    // fsync works on a read-only descriptor, and a folder cannot be opened for writing, so one
    // call serves both.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Saved at once, since the calls that follow may change errno.
        const int failure = errno;
        error = "Failed to flush " + path + ": " + errnoText(failure);
        noteSystemError(systemError, failure);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// The "_g<n>" names after finalPath: a name that already ends in "_g<n>" (an earlier collision)
// goes on counting from n; a file's suffix goes before its extension.
class CollisionNames {
public:
    // /out/clip_g7.mov is tried as it stands, then as clip_g8.mov; /out/clip.mov is followed by
    // clip_g2.mov, because first_ is 1 for the plain name.
    CollisionNames(const std::string& finalPath, bool folder) : stem_(finalPath) {
        if (!folder) {
            extension_ = std::filesystem::path(finalPath).extension().string();
            stem_.erase(stem_.size() - extension_.size());
        }
        base_ = stem_;
        const size_t mark = stem_.rfind("_g");
        // At most five characters means one to three digits, which keeps stoi in range; "_g2024"
        // is an ordinary part of the name.
        if (mark != std::string::npos && mark + 2 < stem_.size() &&
            stem_.find_first_not_of("0123456789", mark + 2) == std::string::npos && stem_.size() - mark <= 5) {
            base_ = stem_.substr(0, mark);
            first_ = std::stoi(stem_.substr(mark + 2));
        }
    }
    // The first name to try, then the later ones up to "_g999".
    int first() const { return first_; }
    // The first name comes back unchanged, so the zeros of "_g007" survive.
    std::string name(int n) const {
        return (n == first_ ? stem_ : base_ + "_g" + std::to_string(n)) + extension_;
    }

private:
    std::string stem_;  // the final name without a file's extension
    std::string base_;  // the stem without its "_g<n>"
    std::string extension_;
    int first_ = 1;
};

}  // namespace

// The temporary stays in the final folder, because a rename cannot cross file systems.
std::string ExportTemporaryPath(const std::string& finalPath) {
    std::random_device device;
    const uint64_t tag = (uint64_t{device()} << 32) ^ device();
    char suffix[32];
    // These are 22 bytes, ".part-" and 16 hex digits, and the name is shortened to make room for
    // them.
    const int suffixBytes =
        std::snprintf(suffix, sizeof(suffix), ".part-%016llx", static_cast<unsigned long long>(tag));
    // A final name near the limit leaves no room for the suffix: the temporary's stem is cut
    // instead (the final name never is).
    const size_t slash = finalPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return finalPath.substr(0, nameStart) +
           CutUtf8(finalPath.substr(nameStart), kMaxFileNameBytes - static_cast<size_t>(suffixBytes)) + suffix;
}

// O_EXCL makes an existing name an error, so no file is written over. The caller owns the returned
// descriptor, and umask narrows the mode.
int CreateExportFile(const std::string& path, std::string& error, int* systemError) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int failure = errno;
        error = "Failed to create " + path + ": " + errnoText(failure);
        noteSystemError(systemError, failure);
    }
    return fd;
}

bool PublishExportFile(const std::string& tempPath, const std::string& finalPath,
                       std::string& error, int* systemError) {
    std::error_code renameError;
    // The flush comes first: renamed earlier, the file could have its final name after a crash
    // without its content.
    if (flushToDisk(tempPath, error, systemError) && core::RenameNoReplace(tempPath, finalPath, renameError))
        return true;
    // After a failed flush renameError is still empty, and the flush's own text stays in error.
    if (renameError == std::errc::file_exists) {
        error = "Output file already exists: " + finalPath;
    } else if (renameError) {
        error = "Failed to give the output its name " + finalPath + ": " + renameError.message();
        noteSystemError(systemError, renameError.value());
    }
    ::unlink(tempPath.c_str());
    return false;
}

std::string CreateExportTemporaryFolder(const std::string& finalPath, std::string& error, int* systemError) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string temp = ExportTemporaryPath(finalPath);
        if (::mkdir(temp.c_str(), 0777) == 0) return temp;
        // Only a taken name gets another random draw, at most eight in all.
        if (errno != EEXIST) {
            const int failure = errno;
            error = "Failed to create output directory " + temp + ": " + errnoText(failure);
            noteSystemError(systemError, failure);
            return {};
        }
    }
    error = "Failed to create output directory beside " + finalPath + ": no free temporary name";
    return {};
}

bool PublishExportOutput(const std::string& tempPath, const std::string& finalPath,
                         std::string& publishedPath, std::string& error, int* systemError) {
    struct stat status {};
    const bool folder = ::lstat(tempPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    // The output is whole: whatever fails now, it stays for the user to take.
    auto keep = [&] {
        error += (folder ? "; the whole sequence is kept in " : "; the whole file is kept as ") + tempPath;
        return false;
    };
    if (!flushToDisk(tempPath, error, systemError)) {
        // A sequence's files were each flushed as they were written; a file was all written, but
        // the system did not confirm it reached the disk.
        if (folder) return keep();
        error += "; the file is kept as " + tempPath + " but is not confirmed on disk";
        return false;
    }
    const CollisionNames names(finalPath, folder);
    for (int n = names.first(); n <= 999; ++n) {
        const std::string candidate = names.name(n);
        std::error_code renameError;
        // No separate check for a free name comes first, since its answer could be out of date by
        // the time of the move.
        if (core::RenameNoReplace(tempPath, candidate, renameError)) {
            publishedPath = candidate;
            const std::string parent = std::filesystem::path(candidate).parent_path().string();
            std::string ignored;
            // The output is already in place, so a failure here is not reported.
            flushToDisk(parent.empty() ? "." : parent, ignored, nullptr);  // the new name itself
            return true;
        }
        // A taken name answers "exists" (or "not empty" for a folder, on some file systems).
        if (renameError != std::errc::file_exists && renameError != std::errc::directory_not_empty) {
            error = "Failed to give the output its name " + candidate + ": " + renameError.message();
            noteSystemError(systemError, renameError.value());
            return keep();
        }
    }
    // Reached when each name tried up to "_g999" is taken; systemError is left alone.
    error = "No free name for the output " + finalPath;
    return keep();
}

bool WriteNewExportFile(const std::string& finalPath, std::string_view bytes, std::string& error,
                        int* systemError) {
    const std::string temp = ExportTemporaryPath(finalPath);
    const int fd = CreateExportFile(temp, error, systemError);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < bytes.size()) {
        // write may take only part: with 6 of 10 bytes taken, the next round starts at offset 6.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so EIO is reported.
            const int failure = n < 0 ? errno : EIO;
            error = "Failed to write " + temp + ": " + errnoText(failure);
            noteSystemError(systemError, failure);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    // Some file systems report a late write error only here; the descriptor is not closed again
    // after it.
    if (::close(fd) != 0) {
        const int failure = errno;
        error = "Failed to write " + temp + ": " + errnoText(failure);
        noteSystemError(systemError, failure);
        ::unlink(temp.c_str());
        return false;
    }
    return PublishExportFile(temp, finalPath, error, systemError);
}

}  // namespace quorvex::app
