/*
 * Builds calibration archives in memory for tests, from raw bytes up to a file on disk.
 * calibrationEntries turns a spec into named arrays through the npy writers, buildZip packs those
 * entries into one byte vector, and writeBytes saves it. Between the first two steps a test may
 * remove an entry or change its fields, and buildZip then uses the changed values. All multi-byte
 * fields go through the put helpers, so output is little-endian on any host.
 */
#include "tests/support/calibration_archive.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace quorvex::test {
namespace {

// Bits above the low 16 are dropped; put32 relies on the low byte going first, so 0x04034b50 comes
// out as 50 4b 03 04.
void put16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(Bytes& out, uint32_t value) {
    put16(out, value & 0xFFFFu);
    put16(out, value >> 16);
}

void put64(Bytes& out, uint64_t value) {
    put32(out, static_cast<uint32_t>(value));
    put32(out, static_cast<uint32_t>(value >> 32));
}

// Positions are the channel and term indexes passed to the spec's callbacks, so reordering either
// table files values under the wrong key.
const char* const kChannels[4] = {"G1", "R", "B", "G2"};
const char* const kTerms[6] = {"c0t", "c0b", "c1t", "c1b", "c2t", "c2b"};

}  // namespace

Bytes npyBytes(const std::string& dtype, const std::string& shapeText, const Bytes& payload, int majorVersion,
               bool fortranOrder) {
    std::string header = "{'descr': '" + dtype + "', 'fortran_order': " + (fortranOrder ? "True" : "False") +
                         ", 'shape': " + shapeText + ", }";
    // Magic and version take 8 bytes, then the header length takes 2, or 4 from version 2 on. With
    // "<f8" and "(8,)" the text is 57 characters: 10 + 57 + 1 = 68, so 60 spaces bring the total
    // to 128.
    const size_t prefix = majorVersion >= 2 ? 12 : 10;
    while ((prefix + header.size() + 1) % 64 != 0) header.push_back(' ');
    // The loop's + 1 reserved room for this newline, and the length written below counts both it
    // and the padding.
    header.push_back('\n');
    Bytes out = {0x93, 'N', 'U', 'M', 'P', 'Y', static_cast<uint8_t>(majorVersion), 0};
    if (majorVersion >= 2) {
        put32(out, static_cast<uint32_t>(header.size()));
    } else {
        put16(out, static_cast<uint32_t>(header.size()));
    }
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The dtype only labels the header; the payload is little-endian 64-bit whatever it says.
Bytes npyFloat64(const std::vector<double>& values, const std::string& shapeText, const std::string& dtype) {
    Bytes payload;
    for (double value : values) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        put64(payload, bits);
    }
    const std::string shape = shapeText.empty() ? "(" + std::to_string(values.size()) + ",)" : shapeText;
    return npyBytes(dtype, shape, payload);
}

Bytes npyInt64Scalar(int64_t value, const std::string& shapeText, const std::string& dtype) {
    Bytes payload;
    put64(payload, static_cast<uint64_t>(value));
    return npyBytes(dtype, shapeText, payload);
}

Bytes rawDeflate(const Bytes& data, int level, int strategy) {
    z_stream stream{};
    // Negative window bits make zlib leave out its header and checksum trailer, as ZIP method 8
    // expects.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
    Bytes out(deflateBound(&stream, data.size()) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Released before the result is checked, so the throw below doesn't leak zlib's state.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    return out;
}

uint32_t referenceCrc32(const Bytes& data) {
    return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

Bytes buildZip(const std::vector<ZipEntry>& entries) {
    Bytes out;
    Bytes central;
    for (const ZipEntry& entry : entries) {
        // An explicit payload is written untouched, while the CRC and size still describe data
        // unless overridden too. That lets a test make them disagree. Methods other than 8 store
        // data as it is.
        const Bytes payload = entry.payload ? *entry.payload : entry.method == 8 ? rawDeflate(entry.data) : entry.data;
        const uint32_t crc = entry.crc ? *entry.crc : referenceCrc32(entry.data);
        const uint32_t size = entry.uncompressedSize ? *entry.uncompressedSize : static_cast<uint32_t>(entry.data.size());
        // Taken before the local header is appended, since the central record must point at its
        // signature. After a first entry with a 5-byte name, no extra and 100 payload bytes, the
        // second starts at 30 + 5 + 100 = 135.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        put32(out, 0x04034b50u);
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, entry.method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, static_cast<uint32_t>(payload.size()));
        put32(out, size);
        put16(out, static_cast<uint32_t>(entry.name.size()));
        put16(out, static_cast<uint32_t>(entry.extra.size()));
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), entry.extra.begin(), entry.extra.end());
        out.insert(out.end(), payload.begin(), payload.end());

        put32(central, 0x02014b50u);
        put16(central, 20);
        put16(central, 20);
        put16(central, entry.flags);
        put16(central, entry.method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, static_cast<uint32_t>(payload.size()));
        put32(central, size);
        put16(central, static_cast<uint32_t>(entry.name.size()));
        // The extra field goes only into the local header, so a reader must take its length from
        // there to find the payload.
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.insert(central.end(), entry.name.begin(), entry.name.end());
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    put32(out, 0x06054b50u);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

// Each group gives 30 entries: two scalars, then six term vectors and one mu_d for each of four
// channels. Names include the folder, so lookups need it as well.
std::vector<ZipEntry> calibrationEntries(const CalibrationSpec& spec) {
    std::vector<ZipEntry> entries;
    auto add = [&](const std::string& key, Bytes data) {
        ZipEntry entry;
        entry.name = spec.folder + key + ".npy";
        entry.data = std::move(data);
        entry.method = spec.method;
        entries.push_back(std::move(entry));
    };
    for (int group : spec.groups) {
        const std::string prefix = "corr_v12__" + std::to_string(group) + "__";
        add(prefix + "half", npyInt64Scalar(spec.half));
        add(prefix + "ch_h", npyInt64Scalar(spec.channelHeight));
        for (int ch = 0; ch < 4; ++ch) {
            for (int term = 0; term < 6; ++term) {
                std::vector<double> values(static_cast<size_t>(spec.channelWidth));
                for (int j = 0; j < spec.channelWidth; ++j) values[j] = spec.coefficient(group, ch, term, j);
                add(prefix + kChannels[ch] + "__" + kTerms[term], npyFloat64(values));
            }
            // A one-element vector, so its shape is "(1,)", unlike the "()" of the integer
            // scalars.
            add(prefix + kChannels[ch] + "__mu_d", npyFloat64({spec.mu(group, ch)}));
        }
    }
    return entries;
}

bool removeEntry(std::vector<ZipEntry>& entries, const std::string& name) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->name == name) {
            // Erasing invalidates the iterator, hence the immediate return; a later duplicate name
            // stays.
            entries.erase(it);
            return true;
        }
    }
    return false;
}

// The reference points into the vector, so adding or removing entries can invalidate it.
ZipEntry& findEntry(std::vector<ZipEntry>& entries, const std::string& name) {
    for (ZipEntry& entry : entries) {
        if (entry.name == name) return entry;
    }
    throw std::runtime_error("no entry " + name);
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed, so this check covers it too.
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace quorvex::test
