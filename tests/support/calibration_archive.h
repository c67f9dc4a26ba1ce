// Writers of calibration archives for tests: NumPy ".npy" arrays, ZIP archives with stored or
// deflated entries (zlib is the reference deflater; the product inflates with its own decoder),
// and whole synthetic calibrations whose entries a test can drop or damage before writing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::test {

using Bytes = std::vector<uint8_t>;

// One ".npy" file: magic, version, header text padded to 64 bytes, payload.
Bytes npyBytes(const std::string& dtype, const std::string& shapeText, const Bytes& payload, int majorVersion = 1,
               bool fortranOrder = false);
// A float64 vector; shapeText defaults to "(n,)".
Bytes npyFloat64(const std::vector<double>& values, const std::string& shapeText = "",
                 const std::string& dtype = "<f8");
// A 64-bit integer scalar of shape "()".
Bytes npyInt64Scalar(int64_t value, const std::string& shapeText = "()", const std::string& dtype = "<i8");

// Raw DEFLATE (no wrapper) through zlib.
Bytes rawDeflate(const Bytes& data, int level = 6, int strategy = 0);
// zlib's CRC-32, the reference for the product's own.
uint32_t referenceCrc32(const Bytes& data);

struct ZipEntry {
    std::string name;
    Bytes data;  // uncompressed contents
    uint16_t method = 8;
    uint16_t flags = 0;
    std::optional<uint32_t> crc;               // default: CRC-32 of data
    std::optional<uint32_t> uncompressedSize;  // default: data.size()
    std::optional<Bytes> payload;              // default: data stored or deflated by method
    Bytes extra;
};

// Local entries, then a central directory and end record so other tools read it too.
Bytes buildZip(const std::vector<ZipEntry>& entries);

struct CalibrationSpec {
    int channelWidth = 8;
    int channelHeight = 8;
    int half = 4;
    std::vector<int> groups = {0};
    // term: 0 c0t, 1 c0b, 2 c1t, 3 c1b, 4 c2t, 5 c2b; channel: 0 G1, 1 R, 2 B, 3 G2.
    std::function<double(int group, int channel, int term, int column)> coefficient =
        [](int, int, int, int) { return 0.0; };
    std::function<double(int group, int channel)> mu = [](int, int) { return 64.0; };
    std::string folder;  // prefix put before every entry name
    uint16_t method = 8;
};

// The entries of a calibration: "corr_v12__<g>__half.npy", "...ch_h.npy" and the 28 vectors.
std::vector<ZipEntry> calibrationEntries(const CalibrationSpec& spec);
// Removes the entry of that name; returns whether it was there.
bool removeEntry(std::vector<ZipEntry>& entries, const std::string& name);
// The entry of that name (must exist).
ZipEntry& findEntry(std::vector<ZipEntry>& entries, const std::string& name);

void writeBytes(const std::string& path, const Bytes& bytes);

}  // namespace quorvex::test
