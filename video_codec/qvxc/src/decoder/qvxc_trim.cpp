// Trimming a clip to a frame range. The trimmed clip is always written as a new file next to the
// destination and renamed into place: an interrupted trim never damages the source clip, and a
// destination the library did not create is never emptied.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <system_error>
#include <vector>

#include "video_codec/qvxc/src/decoder/qvxc_decoder_implement.h"

namespace fs = std::filesystem;

namespace {

// write() may accept only part of the data, so the loop advances by what was taken and retries
// when a signal interrupts it.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reaching end of file before size bytes have arrived counts as failure, so a true result means
// the buffer is completely filled.
bool readAllAt(int fd, uint8_t* data, size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool samePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    const fs::path absA = fs::absolute(a, ec);
    if (ec) return false;
    const fs::path absB = fs::absolute(b, ec);
    if (ec) return false;
    if (absA.lexically_normal() == absB.lexically_normal()) return true;
    // Different spellings can still name one file, for example through a symbolic link, which only
    // a check on the file system reveals.
    return fs::exists(a, ec) && fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

bool QVXCDecoder::QVXCDecoderImplement::trim(const std::string& destination, uint64_t start, uint64_t count) {
    if (start >= totalFrames) return false;
    // A count of 0 takes the rest of the clip: with 100 frames and start 90, n is 10. A count of
    // 20 also gives 10, since 110 is not below 100.
    const uint64_t n = (count > 0 && start + count < totalFrames) ? count : totalFrames - start;
    const bool inPlace = samePath(destination, clipPath);
    if (inPlace && start == 0 && n == totalFrames) return true;

    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link at the destination is refused.
    if (!inPlace && fs::symlink_status(destination, ec).type() != fs::file_type::not_found) return false;

    // An in-place trim needs this room as well, because the source stays on disk until the rename.
    const uint64_t bytes = QVX::kHeaderAreaBytes + n * geometry.frameBytes;
    fs::path folder = fs::absolute(destination, ec).parent_path();
    if (ec) return false;
    const fs::space_info space = fs::space(folder, ec);
    if (ec || space.available < bytes) return false;

    const int source = ::open(clipPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    struct stat st {};
    // The source must reach the end of the last requested frame; checking now avoids creating a
    // temporary file for a copy that would run short.
    if (::fstat(source, &st) != 0 || static_cast<uint64_t>(st.st_size) < QVX::kHeaderAreaBytes +
                                                                             (start + n) * geometry.frameBytes) {
        ::close(source);
        return false;
    }

    static std::atomic<unsigned> counter{0};
    // Sharing the destination's folder keeps the rename within one directory. The process id and
    // counter separate concurrent trims, and O_EXCL refuses a name already taken.
    const std::string temp = destination + ".trim-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int target = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (target < 0) {
        ::close(source);
        return false;
    }
    bool ok = true;
    // Holds at least the header area; frames above 8 MiB are copied in several chunks.
    std::vector<uint8_t> buffer(std::max<uint64_t>(QVX::kHeaderAreaBytes, std::min<uint64_t>(geometry.frameBytes, 8u << 20)));
    ok = readAllAt(source, buffer.data(), QVX::kHeaderAreaBytes, 0) &&
         writeAll(target, buffer.data(), QVX::kHeaderAreaBytes);
    uint64_t offset = QVX::kHeaderAreaBytes + start * geometry.frameBytes;
    uint64_t remaining = n * geometry.frameBytes;
    while (ok && remaining > 0) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(remaining, buffer.size()));
        ok = readAllAt(source, buffer.data(), chunk, offset) && writeAll(target, buffer.data(), chunk);
        offset += chunk;
        remaining -= chunk;
    }
    // Data is flushed before the rename, so the final name is not given to contents still waiting
    // to be written.
    ok = ok && ::fsync(target) == 0;
    if (::close(target) != 0) ok = false;
    ::close(source);
    if (ok && ::rename(temp.c_str(), destination.c_str()) != 0) ok = false;
    // After a failed copy, flush, close or rename, only the temporary file is removed.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}
