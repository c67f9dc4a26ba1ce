/*
 * Gives random read access to the bytes of one file, through a memory mapping where one can be had
 * and through a binary stream otherwise. open() settles which of the two is in use; slice() serves
 * only the mapping, while read() copies from either. Both check the requested range against
 * fileSize_, and close() returns the object to its unopened state apart from the recorded open
 * error.
 */
#include "core/file/read_only_file_view.h"

#include "core/utils/env.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quorvex::core {

ReadOnlyFileView::~ReadOnlyFileView() { close(); }

// The default member initialisers have already run, so the close() inside move assignment finds
// nothing to release.
ReadOnlyFileView::ReadOnlyFileView(ReadOnlyFileView&& other) noexcept {
    *this = std::move(other);
}

ReadOnlyFileView& ReadOnlyFileView::operator=(ReadOnlyFileView&& other) noexcept {
    if (this == &other) return *this;
    close();
    stream_ = std::move(other.stream_);
    mappedData_ = std::exchange(other.mappedData_, nullptr);
    fileSize_ = std::exchange(other.fileSize_, 0);
    descriptor_ = std::exchange(other.descriptor_, -1);
    openError_ = std::exchange(other.openError_, 0);
    other.stream_ = std::ifstream();
    return *this;
}

bool ReadOnlyFileView::mappingDisabledForProcess() {
    static const bool disabled = getenv_int("QUORVEX_MMAP", 1) == 0;
    return disabled;
}

bool ReadOnlyFileView::open(const std::string& path, bool allowMmap) {
    close();
    // close() leaves openError_ alone, so the result of an earlier open is cleared here.
    openError_ = 0;
    if (allowMmap && !mappingDisabledForProcess()) {
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        // An empty file goes to the stream, because mmap rejects a zero length.
        if (descriptor_ >= 0 && ::fstat(descriptor_, &status) == 0 && status.st_size > 0) {
            void* mapping = ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ,
                                   MAP_PRIVATE, descriptor_, 0);
            if (mapping != MAP_FAILED) {
                mappedData_ = static_cast<const uint8_t*>(mapping);
                fileSize_ = static_cast<uint64_t>(status.st_size);
                ::close(descriptor_);
                // The mapping stays valid after its descriptor is closed.
                descriptor_ = -1;
                return true;
            }
        }
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }
    errno = 0;
    // Opening at the end lets tellg() report the size.
    stream_.open(path, std::ios::binary | std::ios::ate);
    if (!stream_.is_open()) {
        openError_ = errno;  // set by the open underneath the stream
        return false;
    }
    const std::streamoff end = stream_.tellg();
    if (end < 0) {
        stream_.close();
        return false;
    }
    fileSize_ = static_cast<uint64_t>(end);
    stream_.seekg(0);
    return true;
}

bool ReadOnlyFileView::isOpen() const { return mappedData_ != nullptr || stream_.is_open(); }

const uint8_t* ReadOnlyFileView::slice(uint64_t offset, uint64_t length) const {
    // With a size of 100, offset 90 and length 20 are refused, since 20 exceeds the remaining 10.
    if (mappedData_ == nullptr || !rangeInFile(offset, length)) return nullptr;
    return mappedData_ + offset;
}

bool ReadOnlyFileView::read(uint64_t offset, uint64_t length, void* destination) {
    if (destination == nullptr || !rangeInFile(offset, length)) return false;
    if (length == 0) return true;
    if (mappedData_ != nullptr) {
        std::memcpy(destination, mappedData_ + offset, length);
        return true;
    }
    if (!stream_.is_open()) return false;
    // A short read leaves failbit set, and seekg() would then fail, so the state is reset first.
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    if (!stream_) return false;
    stream_.read(static_cast<char*>(destination), static_cast<std::streamsize>(length));
    return static_cast<uint64_t>(stream_.gcount()) == length;
}

void ReadOnlyFileView::close() {
    if (mappedData_ != nullptr) {
        ::munmap(const_cast<uint8_t*>(mappedData_), static_cast<size_t>(fileSize_));
        mappedData_ = nullptr;
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (stream_.is_open()) stream_.close();
    // Cleared last, because munmap needs the mapped length.
    fileSize_ = 0;
}

}  // namespace quorvex::core
