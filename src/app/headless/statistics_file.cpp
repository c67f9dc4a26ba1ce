/*
 * Carries one output through open, stage and commit, in that order. The choice made in open() is
 * kept in inPlace_, and the later calls follow it to either the QSaveFile or the raw descriptor,
 * error text included.
 */
#include "app/headless/statistics_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quorvex::app {

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool isUnder(const std::string& path, const char* folder) { return path.rfind(folder, 0) == 0; }

}  // namespace

bool WritesInPlace(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;  // a new name; or the save says why not
    if (!S_ISREG(status.st_mode)) return true;
    // Normalised as text, without following links: /dev/../tmp/a counts as /tmp/a.
    const std::string name = std::filesystem::path(path).lexically_normal().string();
    return isUnder(name, "/dev/") || isUnder(name, "/proc/");
}

StatisticsFile::StatisticsFile(const QString& path) : path_(path), beside_(path) {}

StatisticsFile::~StatisticsFile() {
    // Still open only if commit() was not reached or failed while writing; pending bytes are
    // dropped.
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool StatisticsFile::open() {
    inPlace_ = WritesInPlace(path_.toStdString());
    if (!inPlace_) return beside_.open(QIODevice::WriteOnly);
    // No O_CREAT: only what is there is written in place.
    do {
        // A signal during the wait for a FIFO's reader gives EINTR, and the open is tried again.
        // O_NOCTTY keeps a terminal named here from becoming the controlling one.
        descriptor_ =
            ::open(path_.toLocal8Bit().constData(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    } while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0) error_ = systemError(errno);
    return descriptor_ >= 0;
}

bool StatisticsFile::isOpen() const { return inPlace_ ? descriptor_ >= 0 : beside_.isOpen(); }

bool StatisticsFile::stage(const QByteArray& bytes) {
    if (inPlace_) {
        pending_ = bytes;
        return true;
    }
    // Flushed here: QSaveFile's commit does not see a failure of the write it flushes itself, and
    // would give an empty file the name.
    return beside_.write(bytes) == bytes.size() && beside_.flush();
}

bool StatisticsFile::commit() {
    if (!inPlace_) return beside_.commit();
    qsizetype written = 0;
    while (written < pending_.size()) {
        // A pipe may take only part: after 4096 of 10000 bytes the next call offers the remaining
        // 5904.
        const ssize_t n = ::write(descriptor_, pending_.constData() + written,
                                  static_cast<size_t>(pending_.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so EIO stands in for it.
            error_ = systemError(n < 0 ? errno : EIO);
            return false;
        }
        written += n;
    }
    const int descriptor = descriptor_;
    // Cleared before closing, so the destructor cannot close the number again once another open
    // has been given it.
    descriptor_ = -1;
    if (::close(descriptor) != 0 && errno != EINTR) {
        error_ = systemError(errno);
        return false;
    }
    return true;
}

QString StatisticsFile::errorString() const { return inPlace_ ? error_ : beside_.errorString(); }

}  // namespace quorvex::app
