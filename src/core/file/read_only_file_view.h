// Random read access to one file: a read-only private mapping (zero-copy slices) when allowed,
// otherwise a buffered binary stream. Used by one thread at a time; mapped slices may be read by
// several threads while the view stays open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace quorvex::core {

class ReadOnlyFileView {
public:
    ReadOnlyFileView() = default;
    ~ReadOnlyFileView();
    ReadOnlyFileView(const ReadOnlyFileView&) = delete;
    ReadOnlyFileView& operator=(const ReadOnlyFileView&) = delete;
    ReadOnlyFileView(ReadOnlyFileView&& other) noexcept;
    ReadOnlyFileView& operator=(ReadOnlyFileView&& other) noexcept;

    bool open(const std::string& path, bool allowMmap);
    bool open(const std::string& path) { return open(path, true); }
    // The system's errno for the last open that failed; 0 after a successful open, or when the
    // system gave no reason.
    int openError() const { return openError_; }
    bool isOpen() const;
    const uint8_t* data() const { return mappedData_; }
    uint64_t size() const { return fileSize_; }
    // Pointer into the mapping when [offset, offset + length) lies in the file; null otherwise
    // and always null in stream mode.
    const uint8_t* slice(uint64_t offset, uint64_t length) const;
    bool read(uint64_t offset, uint64_t length, void* destination);
    void close();

    // Whether QUORVEX_MMAP (read once per process) forbids mapping.
    static bool mappingDisabledForProcess();

private:
    bool rangeInFile(uint64_t offset, uint64_t length) const {
        return offset <= fileSize_ && length <= fileSize_ - offset;
    }

    std::ifstream stream_;
    const uint8_t* mappedData_ = nullptr;
    uint64_t fileSize_ = 0;
    int descriptor_ = -1;
    int openError_ = 0;
};

}  // namespace quorvex::core
