#include "app/headless/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/export/export_output_file.h"
#include "app/export/file_name_text.h"
#include "app/headless/inherited_descriptors.h"
#include "app/headless/output_target.h"
#include "core/utils/logger.h"

namespace quorvex::app {

namespace {

// A writer learns of a FIFO's reader only by trying again: this often.
constexpr int kReaderRetryMs = 50;
// Tries at a free name beside the target before giving up.
constexpr int kBesideNameTries = 8;

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

std::string folderOf(const std::string& file) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// Whether the written data reached the disk: a file system that cannot sync at all passes; one
// whose sync fails (an I/O error, or where NFS first tells of a full disk or quota) does not.
// False with errno set.
bool synced(int descriptor) { return ::fdatasync(descriptor) == 0 || errno == EINVAL; }

// Links an unnamed file (O_TMPFILE) to name; false with errno set.
bool linkUnnamed(int descriptor, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

OutputFile::OutputFile(const QString& path, OutputStop* stop) : path_(path), stop_(stop) {}

OutputFile::~OutputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!besideName_.empty()) ::unlink(besideName_.c_str());
}

bool OutputFile::fail(int error) {
    error_ = systemError(error);
    return false;
}

bool OutputFile::open() {
    const std::string name = fileNameBytes(path_);
    bool opened = false;
    struct stat status {};
    if (const int given = descriptorNamed(name); given >= 0) {
        opened = openDescriptor(given);
    } else if (::stat(name.c_str(), &status) != 0) {
        // A name nothing has yet (or a link to one) takes a new file; any other answer (a loop of
        // links, a folder that is none) refuses the name, as the shell's ">" would.
        opened = errno == ENOENT ? openReplacement(name) : fail(errno);
    } else if (!S_ISREG(status.st_mode)) {
        opened = openByName(name);
    } else if (reachesAProcessDescriptor(name)) {
        // A file another process holds open: never taken from under it.
        opened = openToOverwrite(name);
    } else {
        opened = openReplacement(name);
    }
    return opened && buffer_.open(QIODevice::WriteOnly);
}

QIODevice& OutputFile::device() { return buffer_; }

bool OutputFile::openDescriptor(int given) {
    placement_ = Placement::InPlace;
    // Only the shell's: any other number is the program's own file, or nothing.
    if (!wasInherited(given)) return fail(EBADF);
    const int flags = ::fcntl(given, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return fail(EBADF);
    // Shared through a copy: closing the copy leaves the shell's open.
    descriptor_ = ::fcntl(given, F_DUPFD_CLOEXEC, 0);
    return descriptor_ >= 0 || fail(errno);
}

bool OutputFile::openByName(const std::string& name) {
    placement_ = Placement::InPlace;
    struct stat status {};
    const bool fifo = ::stat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
    // No O_CREAT: only what is there is written in place. A FIFO is opened without waiting, so
    // the wait for its reader can end at a signal.
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0);
    for (bool told = false;;) {
        descriptor_ = ::open(name.c_str(), flags);
        if (descriptor_ >= 0) return true;
        if (errno == EINTR) continue;
        if (!fifo || errno != ENXIO) return fail(errno);
        if (!told) {
            // A signal that came before the wait ends it at once.
            if (stopRequested(0)) return false;
            LogBuilder(Logger::Info) << "OutputFile: waiting for a reader of " << fileNameBytes(path_);
            if (stop_ != nullptr && stop_->waitingForReader) stop_->waitingForReader(path_);
            told = true;
        }
        if (stopRequested(kReaderRetryMs)) return false;
    }
}

bool OutputFile::openReplacement(const std::string& name) {
    placement_ = Placement::Replaced;
    target_ = fileNamed(name);
    struct stat existing {};
    targetThere_ = ::stat(target_.c_str(), &existing) == 0;
    if (targetThere_) {
        targetMode_ = existing.st_mode & 0777;  // never a set-user-ID bit on a file of this run's
        // A file the user may not write is not replaced either.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
    }
    // Until it has the old file's permissions, the new one is the user's alone.
    const mode_t mode = targetThere_ ? 0600 : 0666;
    const std::string folder = folderOf(target_);
    descriptor_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (descriptor_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // A file system without unnamed files: a named one, removed again unless it takes the name.
        for (int attempt = 0; descriptor_ < 0 && attempt < kBesideNameTries; ++attempt) {
            besideName_ = ExportTemporaryPath(target_);
            descriptor_ = ::open(besideName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (descriptor_ < 0 && errno != EEXIST) break;
        }
        if (descriptor_ < 0) besideName_.clear();
    }
    if (descriptor_ >= 0) return true;
    const int error = errno;
    // The folder takes no new file (not the user's to write, or read-only): a file there that the
    // user may write is written in place, at commit.
    if (targetThere_ && (error == EACCES || error == EPERM || error == EROFS)) {
        LogBuilder(Logger::Info) << "OutputFile: " << target_ << " cannot be replaced (" << std::strerror(error)
                                 << "); it is written in place";
        return openToOverwrite(target_);
    }
    return fail(error);
}

bool OutputFile::openToOverwrite(const std::string& file) {
    placement_ = Placement::Overwritten;
    descriptor_ = ::open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    return descriptor_ >= 0 || fail(errno);
}

bool OutputFile::stopRequested(int timeoutMs) {
    pollfd stop{stop_ != nullptr ? stop_->descriptor : -1, POLLIN, 0};
    if (::poll(&stop, 1, timeoutMs) <= 0 || !(stop.revents & POLLIN)) return false;
    stop_->stopped = true;
    error_ = QStringLiteral("stopped while waiting for a reader");
    LogBuilder(Logger::Warning) << "OutputFile: stopped while waiting for a reader of " << fileNameBytes(path_);
    return true;
}

bool OutputFile::writeAll(int descriptor) {
    const char* data = pending_.constData();
    size_t left = static_cast<size_t>(pending_.size());
    bool told = false;
    written_ = 0;
    while (left > 0) {
        const ssize_t n = ::write(descriptor, data, left);
        if (n > 0) {
            data += n;
            left -= static_cast<size_t>(n);
            written_ += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A reader that takes its time, or has stopped: the output has begun, so no signal
            // ends this wait but the one that ends the process (the second).
            if (!told) {
                LogBuilder(Logger::Info) << "OutputFile: waiting for the reader of " << fileNameBytes(path_)
                                         << " to take more";
                told = true;
            }
            pollfd output{descriptor, POLLOUT, 0};
            if (::poll(&output, 1, -1) < 0 && errno != EINTR) return fail(errno);
            continue;
        }
        return fail(n < 0 ? errno : EIO);
    }
    return true;
}

bool OutputFile::overwrite(int descriptor) {
    const off_t size = static_cast<off_t>(pending_.size());
    // The room first, so a full disk fails before a byte of the old content is gone.
    if (size > 0 && ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        return fail(errno);
    }
    if (::lseek(descriptor, 0, SEEK_SET) < 0) return fail(errno);
    const bool whole = writeAll(descriptor) && (::ftruncate(descriptor, size) == 0 || fail(errno));
    if (whole && (synced(descriptor) || fail(errno))) return true;
    // Nothing of the old content is left to restore: the line must say what the file now holds.
    if (written_ > 0) error_ += QStringLiteral("; the file is partly overwritten");
    return false;
}

bool OutputFile::replace() {
    if (!writeAll(descriptor_)) return false;
    // As the file it replaces; its owner and hard links do not follow.
    if (targetThere_) ::fchmod(descriptor_, targetMode_);
    // As a save does: a new file whose data may not be on disk takes no name.
    if (!synced(descriptor_)) return fail(errno);
    if (besideName_.empty()) {
        if (!targetThere_) {
            if (linkUnnamed(descriptor_, target_)) return true;
            if (errno != EEXIST) return fail(errno);  // else made meanwhile: replaced as any file there
        }
        for (int attempt = 0; besideName_.empty() && attempt < kBesideNameTries; ++attempt) {
            const std::string beside = ExportTemporaryPath(target_);
            if (linkUnnamed(descriptor_, beside)) {
                besideName_ = beside;
            } else if (errno != EEXIST) {
                return fail(errno);
            }
        }
        if (besideName_.empty()) return fail(EEXIST);
    }
    if (::rename(besideName_.c_str(), target_.c_str()) == 0) {
        besideName_.clear();
        return true;
    }
    const int error = errno;
    // The name is a mount point (a file bound into a container), lies on another mount, or is
    // another user's file in a shared sticky folder (as /tmp): the file itself takes the output.
    if (error != EBUSY && error != EXDEV && error != EPERM) return fail(error);
    const int existing = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (existing < 0) return fail(errno);
    LogBuilder(Logger::Info) << "OutputFile: " << target_ << " cannot be replaced (" << std::strerror(error)
                             << "); it is written in place";
    const bool written = overwrite(existing);
    if (::close(existing) != 0 && errno != EINTR && written) return fail(errno);
    return written;
}

bool OutputFile::commit() {
    buffer_.close();
    bool written = false;
    switch (placement_) {
        case Placement::Replaced:
            written = replace();
            if (!besideName_.empty()) ::unlink(besideName_.c_str());
            besideName_.clear();
            break;
        case Placement::Overwritten: written = overwrite(descriptor_); break;
        case Placement::InPlace: written = writeAll(descriptor_); break;
    }
    pending_.clear();
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0 && errno != EINTR && written) return fail(errno);
    return written;
}

QString OutputFile::errorString() const { return error_; }

}  // namespace quorvex::app
