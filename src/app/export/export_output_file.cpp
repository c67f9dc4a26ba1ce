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

#include "core/settings/rename_no_replace.h"

namespace quorvex::app {

namespace {

std::string errnoText(int error) { return std::strerror(error); }

bool flushToDisk(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        error = "Failed to flush " + path + ": " + errnoText(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

std::string ExportTemporaryPath(const std::string& finalPath) {
    std::random_device device;
    const uint64_t tag = (uint64_t{device()} << 32) ^ device();
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), ".part-%016llx", static_cast<unsigned long long>(tag));
    return finalPath + suffix;
}

int CreateExportFile(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) error = "Failed to create " + path + ": " + errnoText(errno);
    return fd;
}

bool PublishExportFile(const std::string& tempPath, const std::string& finalPath,
                       std::string& error) {
    std::error_code renameError;
    if (flushToDisk(tempPath, error) && core::RenameNoReplace(tempPath, finalPath, renameError))
        return true;
    if (renameError == std::errc::file_exists) {
        error = "Output file already exists: " + finalPath;
    } else if (renameError) {
        error = "Failed to give the output its name " + finalPath + ": " + renameError.message();
    }
    ::unlink(tempPath.c_str());
    return false;
}

std::string CreateExportTemporaryFolder(const std::string& finalPath, std::string& error) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string temp = ExportTemporaryPath(finalPath);
        if (::mkdir(temp.c_str(), 0777) == 0) return temp;
        if (errno != EEXIST) {
            error = "Failed to create output directory " + temp + ": " + errnoText(errno);
            return {};
        }
    }
    error = "Failed to create output directory beside " + finalPath + ": no free temporary name";
    return {};
}

bool PublishExportFolder(const std::string& tempPath, const std::string& finalPath,
                         std::string& publishedPath, std::string& error) {
    if (!flushToDisk(tempPath, error)) return false;
    // A name that already ends in "_g<n>" (an earlier collision) goes on counting from n.
    std::string base = finalPath;
    int first = 1;
    const size_t mark = finalPath.rfind("_g");
    if (mark != std::string::npos && mark + 2 < finalPath.size() &&
        finalPath.find_first_not_of("0123456789", mark + 2) == std::string::npos && finalPath.size() - mark <= 5) {
        base = finalPath.substr(0, mark);
        first = std::stoi(finalPath.substr(mark + 2));
    }
    for (int n = first; n <= 999; ++n) {
        const std::string candidate = n == first ? finalPath : base + "_g" + std::to_string(n);
        std::error_code renameError;
        if (core::RenameNoReplace(tempPath, candidate, renameError)) {
            publishedPath = candidate;
            const std::string parent = std::filesystem::path(candidate).parent_path().string();
            std::string ignored;
            flushToDisk(parent.empty() ? "." : parent, ignored);  // the new name itself
            return true;
        }
        // A taken name answers "exists" (or "not empty" for a folder, on some file systems).
        if (renameError != std::errc::file_exists && renameError != std::errc::directory_not_empty) {
            error = "Failed to give the output folder its name " + candidate + ": " + renameError.message();
            return false;
        }
    }
    error = "No free name for the output folder " + finalPath;
    return false;
}

bool WriteNewExportFile(const std::string& finalPath, std::string_view bytes, std::string& error) {
    const std::string temp = ExportTemporaryPath(finalPath);
    const int fd = CreateExportFile(temp, error);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "Failed to write " + temp + ": " + errnoText(n < 0 ? errno : EIO);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        error = "Failed to write " + temp + ": " + errnoText(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return PublishExportFile(temp, finalPath, error);
}

}  // namespace quorvex::app
