/*
 * Appends a replacement first IFD to an existing DNG and then switches the header over to it.
 * Everything is read and checked first: the crop, the header, the IFD and its entries. The three
 * value arrays and the rebuilt IFD are next assembled in one memory block whose offsets count from
 * the old end of the file. The block is written before the four header bytes that point to it, so
 * until that last small write a reader still finds the old directory. All numbers follow the byte
 * order found in the file.
 */
#include "app/dng/dng_crop_patch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app/dng/tiff_file_bytes.h"
#include "core/utils/logger.h"

namespace quorvex::app {
namespace {

using dng::StoreU16;
using dng::StoreU32;
using dng::TiffEntry;
using dng::WriteExact;

constexpr uint16_t kTagDefaultCropOrigin = 50719;
constexpr uint16_t kTagDefaultCropSize = 50720;
constexpr uint16_t kTagActiveArea = 50829;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeRational = 5;

void AppendWord(std::vector<uint8_t>& bytes, uint32_t value, bool le) {
    uint8_t b[4];
    StoreU32(b, value, le);
    bytes.insert(bytes.end(), b, b + 4);
}

// A TIFF rational is a numerator and a denominator of 32 bits each; with the denominator fixed at
// 1, a pair of whole numbers takes 16 bytes.
void AppendRationals(std::vector<uint8_t>& bytes, const std::array<uint32_t, 2>& pair, bool le) {
    AppendWord(bytes, pair[0], le);
    AppendWord(bytes, 1, le);
    AppendWord(bytes, pair[1], le);
    AppendWord(bytes, 1, le);
}

void AppendLongs(std::vector<uint8_t>& bytes, const std::array<uint32_t, 4>& quad, bool le) {
    for (uint32_t v : quad) AppendWord(bytes, v, le);
}

// Lays out the 12 bytes of a classic TIFF entry: tag at 0, type at 2, count at 4, value or offset
// at 8. The caller must have sized the vector for them, as nothing is appended here.
void WriteEntry(std::vector<uint8_t>& bytes, size_t position, const TiffEntry& e, bool le) {
    StoreU16(&bytes[position], e.tag, le);
    StoreU16(&bytes[position + 2], e.type, le);
    StoreU32(&bytes[position + 4], e.count, le);
    StoreU32(&bytes[position + 8], e.value, le);
}

bool failWith(std::string& error, const char* text) {
    error = text;
    return false;
}

// A write that failed because the volume is full names the reason, so the export recognises the
// full disk instead of reporting a generic patch failure.
bool failWriteWith(std::string& error, const char* text) {
    // Read before the string assignment below, which may allocate and change errno.
    const int reason = errno;
    error = text;
    if (reason == ENOSPC || reason == EDQUOT) error += std::string(": ") + std::strerror(reason);
    return false;
}

}  // namespace

bool PatchDngCropMetadata(const std::string& path, const DngCropMetadata& crop, std::string& error) {
    error.clear();
    if (crop.fullWidth == 0 || crop.fullHeight == 0 || crop.activeWidth == 0 ||
        crop.activeWidth > crop.fullWidth || crop.activeHeight < 1 || crop.activeHeight > crop.fullHeight)
        return failWith(error, "Invalid DNG crop metadata geometry");
    // The margin is split evenly and rounded down, so an odd row or column stays at the bottom or
    // right. The area is top, left, bottom, right, with the last two exclusive: a 32x8 crop of a
    // 48x16 frame gives {4, 8, 12, 40}.
    const uint32_t top = (crop.fullHeight - crop.activeHeight) / 2;
    const uint32_t left = (crop.fullWidth - crop.activeWidth) / 2;
    const std::array<uint32_t, 4> area = {top, left, top + crop.activeHeight, left + crop.activeWidth};

    dng::TiffFile file;
    switch (file.open(path, O_RDWR)) {
        case dng::TiffFile::OpenResult::Ok:
            break;
        case dng::TiffFile::OpenResult::OpenFailed:
            return failWith(error, "Failed to open DNG for metadata patch");
        case dng::TiffFile::OpenResult::SizeInvalid:
            return failWith(error, "DNG file size is invalid for classic TIFF patch");
        case dng::TiffFile::OpenResult::HeaderUnreadable:
            return failWith(error, "Failed to read DNG TIFF header");
        case dng::TiffFile::OpenResult::ByteOrderInvalid:
            return failWith(error, "DNG byte order marker is invalid");
        case dng::TiffFile::OpenResult::MagicInvalid:
            return failWith(error, "DNG TIFF magic is invalid");
    }
    const uint64_t size = file.size();
    const bool le = file.littleEndian();
    const uint64_t ifd = file.firstIfdOffset();
    // The TIFF header takes the first 8 bytes, so no directory can start inside it, and the two
    // bytes of the entry count must still lie in the file.
    if (ifd < 8 || ifd + 2 > size) return failWith(error, "DNG first IFD offset is invalid");

    uint32_t count = 0;
    if (!file.readU16(ifd, count))
        return failWith(error, "Failed to read DNG first IFD entry count");
    // Count, entries and next-IFD offset must all fit: 3 entries at offset 8 need 8 + 2 + 36 + 4 =
    // 50 bytes. The 64-bit factor keeps the sum from wrapping.
    if (ifd + 2 + 12ull * count + 4 > size) return failWith(error, "DNG first IFD is truncated");
    std::vector<TiffEntry> entries(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!file.readEntry(ifd + 2 + 12ull * i, entries[i]))
            return failWith(error, "Failed to read DNG first IFD entries");
    uint32_t nextIfd = 0;
    if (!file.readU32(ifd + 2 + 12ull * count, nextIfd))
        return failWith(error, "Failed to read DNG next IFD offset");

    // Offsets in the block count from the old file end: origin at +0, size at +16, area at +32,
    // the new IFD at +48. The order of the three appends must match the offsets used in the
    // entries below. The origin is 0,0 because DNG measures it from the corner of the active area,
    // which already holds the margin.
    const auto end = static_cast<uint32_t>(size);
    std::vector<uint8_t> block;
    AppendRationals(block, {0, 0}, le);
    AppendRationals(block, {crop.activeWidth, crop.activeHeight}, le);
    AppendLongs(block, area, le);

    bool hasOrigin = false, hasSize = false, hasArea = false;
    // An entry already present is redirected in place, so patching a file again adds no duplicate
    // tag; its former values merely stay behind unreferenced.
    for (TiffEntry& entry : entries) {
        if (entry.tag == kTagDefaultCropOrigin) {
            entry = {kTagDefaultCropOrigin, kTypeRational, 2, end};
            hasOrigin = true;
        } else if (entry.tag == kTagDefaultCropSize) {
            entry = {kTagDefaultCropSize, kTypeRational, 2, end + 16};
            hasSize = true;
        } else if (entry.tag == kTagActiveArea) {
            entry = {kTagActiveArea, kTypeLong, 4, end + 32};
            hasArea = true;
        }
    }
    if (!hasOrigin) entries.push_back({kTagDefaultCropOrigin, kTypeRational, 2, end});
    if (!hasSize) entries.push_back({kTagDefaultCropSize, kTypeRational, 2, end + 16});
    if (!hasArea) entries.push_back({kTagActiveArea, kTypeLong, 4, end + 32});
    // The entry count is a 16-bit field, so 65535 is the most it can hold.
    if (entries.size() >= 65536) return failWith(error, "DNG first IFD has too many entries");
    // TIFF wants entries in ascending tag order, and the added ones were put at the end.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });

    std::vector<uint8_t> newIfd(2 + 12 * entries.size() + 4);
    StoreU16(newIfd.data(), static_cast<uint16_t>(entries.size()), le);
    for (size_t i = 0; i < entries.size(); ++i) WriteEntry(newIfd, 2 + 12 * i, entries[i], le);
    StoreU32(&newIfd[2 + 12 * entries.size()], nextIfd, le);
    block.insert(block.end(), newIfd.begin(), newIfd.end());
    // Classic TIFF offsets have 32 bits, so the grown file must stay below 4 GiB. Checked before
    // the first write, so a refusal leaves the file unchanged.
    if (uint64_t{end} + block.size() >= (uint64_t{1} << 32))
        return failWith(error, "Failed to append patched DNG metadata");
    if (!WriteExact(file.fd(), end, block.data(), block.size()))
        return failWriteWith(error, "Failed to append patched DNG metadata");

    uint8_t pointer[4];
    // Bytes 4 to 7 of the header hold the first-IFD offset; 48 skips the three 16-byte arrays. If
    // the append above failed, this step is not reached and the old directory stays in force.
    StoreU32(pointer, end + 48, le);
    if (!WriteExact(file.fd(), 4, pointer, 4))
        return failWriteWith(error, "Failed to update DNG first IFD pointer");
    // The rewritten file must be as durable as the one the writer flushed.
    if (::fsync(file.fd()) != 0)
        return failWriteWith(error, "Failed to flush patched DNG metadata");

    LogBuilder(Logger::Info) << "DNG metadata patched path=" << path << " activeArea=" << area[0] << ','
                             << area[1] << ',' << area[2] << ',' << area[3] << " defaultCrop=0,0 "
                             << crop.activeWidth << 'x' << crop.activeHeight;
    return true;
}

}  // namespace quorvex::app
