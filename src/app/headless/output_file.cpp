#include "app/headless/output_file.h"

#include <QFile>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/utils/logger.h"

namespace quorvex::app {

namespace {

// A writer learns of a FIFO's reader only by trying again: this often.
constexpr int kReaderRetryMs = 50;

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The descriptor a name stands for: 0, 1 and 2 for /dev/stdin, /dev/stdout and /dev/stderr, N
// for /dev/fd/N and /proc/self/fd/N; -1 for any other name. Opening such a name again would make
// a new open file description at offset 0 (truncating a file), or fail on a socket.
int descriptorNamed(const std::string& path) {
    std::error_code ignored;
    const std::string name = std::filesystem::absolute(path, ignored).lexically_normal().string();
    if (name == "/dev/stdin") return 0;
    if (name == "/dev/stdout") return 1;
    if (name == "/dev/stderr") return 2;
    for (const std::string_view folder :
         {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
        if (name.size() <= folder.size() || name.compare(0, folder.size(), folder) != 0) continue;
        const char* first = name.data() + folder.size();
        const char* last = name.data() + name.size();
        int number = -1;
        if (!std::isdigit(static_cast<unsigned char>(*first))) return -1;
        const auto [end, error] = std::from_chars(first, last, number);
        return error == std::errc() && end == last ? number : -1;
    }
    return -1;
}

bool writesInPlace(const std::string& path) {
    if (descriptorNamed(path) >= 0) return true;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;  // a new name; or the save says why not
    return !S_ISREG(status.st_mode);
}

}  // namespace

OutputFile::OutputFile(const QString& path, OutputStop* stop)
    : path_(path), stop_(stop), beside_(path) {}

OutputFile::~OutputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool OutputFile::open() {
    inPlace_ = writesInPlace(QFile::encodeName(path_).toStdString());
    if (!inPlace_) return beside_.open(QIODevice::WriteOnly);
    return openInPlace() && buffer_.open(QIODevice::WriteOnly);
}

QIODevice& OutputFile::device() {
    if (inPlace_) return buffer_;
    return beside_;
}

bool OutputFile::openInPlace() {
    const QByteArray name = QFile::encodeName(path_);
    if (const int given = descriptorNamed(name.toStdString()); given >= 0) {
        // The shell's own descriptor, shared through a copy: closing the copy leaves it open.
        const int flags = ::fcntl(given, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            error_ = systemError(EBADF);
            return false;
        }
        descriptor_ = ::fcntl(given, F_DUPFD_CLOEXEC, 0);
        if (descriptor_ < 0) error_ = systemError(errno);
        return descriptor_ >= 0;
    }
    struct stat status {};
    const bool fifo = ::stat(name.constData(), &status) == 0 && S_ISFIFO(status.st_mode);
    // No O_CREAT: only what is there is written in place. A FIFO is opened without waiting, so
    // the wait for its reader can end at a signal.
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0);
    for (bool told = false;;) {
        descriptor_ = ::open(name.constData(), flags);
        if (descriptor_ >= 0) {
            ownDescription_ = true;
            return true;
        }
        if (errno == EINTR) continue;
        if (!fifo || errno != ENXIO) {
            error_ = systemError(errno);
            return false;
        }
        if (!told) {
            LogBuilder(Logger::Info)
                << "OutputFile: waiting for a reader of " << path_.toStdString();
            told = true;
        }
        if (stopRequested(kReaderRetryMs)) return false;
    }
}

bool OutputFile::stopRequested(int timeoutMs) {
    pollfd stop{stop_ != nullptr ? stop_->descriptor : -1, POLLIN, 0};
    if (::poll(&stop, 1, timeoutMs) <= 0 || !(stop.revents & POLLIN)) return false;
    stop_->stopped = true;
    error_ = QStringLiteral("stopped while waiting for a reader");
    LogBuilder(Logger::Warning) << "OutputFile: stopped while waiting for a reader of "
                                << path_.toStdString();
    return true;
}

bool OutputFile::writeInPlace() {
    struct stat status {};
    const bool pipe = ::fstat(descriptor_, &status) == 0 && S_ISFIFO(status.st_mode);
    const bool socket = S_ISSOCK(status.st_mode);
    const char* data = pending_.constData();
    size_t left = static_cast<size_t>(pending_.size());
    bool told = false;
    while (left > 0) {
        pollfd fds[2] = {{descriptor_, POLLOUT, 0},
                         {stop_ != nullptr ? stop_->descriptor : -1, POLLIN, 0}};
        int ready = ::poll(fds, 2, 0);
        if (ready == 0) {
            if (!told) {
                LogBuilder(Logger::Info)
                    << "OutputFile: waiting for a reader of " << path_.toStdString();
                told = true;
            }
            ready = ::poll(fds, 2, -1);
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            error_ = systemError(errno);
            return false;
        }
        if (!(fds[0].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL))) {
            if ((fds[1].revents & POLLIN) && stopRequested(0)) return false;
            continue;
        }
        // A pipe the shell shares blocks a write larger than the room it reported; a socket is
        // asked not to block at all. Either way the stop is heard again before the rest.
        const size_t chunk = pipe && !ownDescription_ ? std::min<size_t>(left, PIPE_BUF) : left;
        const ssize_t n = socket ? ::send(descriptor_, data, chunk, MSG_DONTWAIT)
                                 : ::write(descriptor_, data, chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) {
            error_ = systemError(n < 0 ? errno : EIO);
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::commit() {
    if (!inPlace_) {
        // Flushed here: QSaveFile's commit does not see a failure of the write it flushes itself,
        // and would give an empty file the name.
        return beside_.flush() && beside_.commit();
    }
    buffer_.close();
    const bool written = writeInPlace();
    pending_.clear();
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0 && errno != EINTR && written) {
        error_ = systemError(errno);
        return false;
    }
    return written;
}

bool OutputFile::failed() const {
    return inPlace_ ? !error_.isEmpty() : beside_.error() != QFileDevice::NoError;
}

QString OutputFile::errorString() const { return inPlace_ ? error_ : beside_.errorString(); }

}  // namespace quorvex::app
