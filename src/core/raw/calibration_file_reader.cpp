/*
 * Turns a calibration archive into per-group coefficient tables. The file is read whole, its ZIP
 * entries are looked up by key, and each array is decoded with type and length checks before the
 * builder compares the widths of channels and groups. Any failed check throws, so a caller gets
 * either a complete calibration or none.
 */
#include "core/raw/calibration_file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/raw/calibration_format_error.h"
#include "core/raw/npy_array.h"
#include "core/utils/side_file.h"

namespace quorvex::core {
namespace {

constexpr const char* kChannelNames[4] = {"G1", "R", "B", "G2"};

// Returns a reference into the map to avoid copying the array, so the entries must outlive its
// use.
const std::vector<uint8_t>& findEntry(const ZipEntryMap& entries, const std::string& key) {
    const auto it = entries.find(key + ".npy");
    if (it == entries.end()) throw CalibrationFormatError("missing calibration key " + key);
    return it->second;
}

// Assembles the value by shifts from the highest byte down, so neither the host's byte order nor
// the alignment of p matters. Bytes 2C 01 followed by six zeros give (1 << 8) | 0x2C = 300.
uint64_t readLittleEndian64(const uint8_t* p) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

}  // namespace

std::vector<uint8_t> readCalibrationFileBytes(const std::string& path) {
    std::string openError;
    const int fd = OpenRegularFileForReading(path, openError);
    if (fd < 0) throw CalibrationFormatError("failed to open calibration file " + path + ": " + openError);
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size <= 0) throw CalibrationFormatError("empty calibration file");
    const auto size = static_cast<uint64_t>(info.st_size);
    // Checked before the allocation, so an oversized file costs no memory; a file of exactly the
    // limit still passes.
    if (size > kMaxCalibrationFileBytes) throw CalibrationFormatError("calibration file too large");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t done = 0;
    // read may deliver fewer bytes than asked for, so the loop continues at done. An interrupted
    // call is repeated; a return of 0 means the file ended before the size fstat reported and
    // counts as a failure.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw CalibrationFormatError("failed to read calibration file");
        done += static_cast<size_t>(n);
    }
    return bytes;
}

int readScalarInt(const ZipEntryMap& entries, const std::string& key) {
    const NpyArray array = parseNpy(findEntry(entries, key));
    if (array.elementCount() == 0) throw CalibrationFormatError("empty scalar for " + key);
    if (array.dtype != "<i8" && array.dtype != "<u8") {
        throw CalibrationFormatError("unsupported integer scalar type for " + key);
    }
    if (array.payloadSize < 8) throw CalibrationFormatError("truncated npy data for " + key);
    // Only the first element is used. Narrowing through uint32_t keeps the low 32 bits, which are
    // then taken as signed: eight FF bytes give -1.
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(readLittleEndian64(array.payload))));
}

std::vector<double> readFloat64Vector(const ZipEntryMap& entries, const std::string& key) {
    const NpyArray array = parseNpy(findEntry(entries, key));
    if (array.dtype != "<f8" && array.dtype != "|f8") throw CalibrationFormatError("expected float64 for " + key);
    const uint64_t count = array.elementCount();
    // Dividing the payload rather than multiplying the count keeps a huge element count from
    // overflowing. A 20-byte payload holds 20 / 8 = 2 whole values, so a count of 3 is refused.
    if (count > array.payloadSize / 8) throw CalibrationFormatError("truncated npy data for " + key);
    std::vector<double> values(static_cast<size_t>(count));
    for (size_t i = 0; i < values.size(); ++i) {
        const uint64_t bits = readLittleEndian64(array.payload + 8 * i);
        // Copies the bit pattern, since reading an integer through a double pointer would break
        // the aliasing rules.
        std::memcpy(&values[i], &bits, sizeof(double));
    }
    return values;
}

CalibrationData parseCalibrationArchive(const uint8_t* data, size_t size) {
    return buildCalibrationFromEntries(readZipLocalEntries(data, size));
}

CalibrationData buildCalibrationFromEntries(const ZipEntryMap& entries) {
    CalibrationData calibration;
    bool haveWidth = false;
    for (int group = 0; group < static_cast<int>(kIsoValues.size()); ++group) {
        const std::string prefix = "corr_v12__" + std::to_string(group) + "__";
        // The "half" entry decides whether a group exists. Without it the group is skipped; with
        // it, every other key of the group must be present or the load fails.
        if (entries.find(prefix + "half.npy") == entries.end()) continue;
        const int half = readScalarInt(entries, prefix + "half");
        const int chH = readScalarInt(entries, prefix + "ch_h");
        // One half and one height serve all groups, each taken from the first group that gives a
        // nonzero value.
        if (calibration.half == 0) calibration.half = half;
        if (calibration.ch_h == 0) calibration.ch_h = chH;

        std::array<CalibrationCoeffSet, 4> channels;
        size_t groupWidth = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const std::string channelPrefix = prefix + kChannelNames[ch] + "__";
            CalibrationCoeffSet& set = channels[ch];
            set.c0t = readFloat64Vector(entries, channelPrefix + "c0t");
            set.c0b = readFloat64Vector(entries, channelPrefix + "c0b");
            set.c1t = readFloat64Vector(entries, channelPrefix + "c1t");
            set.c1b = readFloat64Vector(entries, channelPrefix + "c1b");
            set.c2t = readFloat64Vector(entries, channelPrefix + "c2t");
            set.c2b = readFloat64Vector(entries, channelPrefix + "c2b");
            const std::vector<double> mu = readFloat64Vector(entries, channelPrefix + "mu_d");
            const std::vector<double>* vectors[6] = {&set.c0t, &set.c0b, &set.c1t, &set.c1b, &set.c2t, &set.c2b};
            for (const std::vector<double>* v : vectors) {
                if (v->empty()) throw CalibrationFormatError("empty calibration coefficients");
            }
            if (mu.empty()) throw CalibrationFormatError("empty calibration coefficients");
            const size_t width = set.c0t.size();
            for (const std::vector<double>* v : vectors) {
                // All six vectors are indexed by the same channel column, so a shorter one would
                // be read past its end.
                if (v->size() != width) throw CalibrationFormatError("inconsistent calibration width");
            }
            if (ch > 0 && width != groupWidth) throw CalibrationFormatError("inconsistent calibration width");
            groupWidth = width;
            set.mu = mu[0];
        }
        if (!haveWidth) {
            // Channel widths beyond int32 are far outside any sensor; the size caps keep them smaller.
            calibration.ch_w = static_cast<int32_t>(groupWidth);
            haveWidth = true;
        } else if (static_cast<size_t>(calibration.ch_w) != groupWidth) {
            // ch_w is the single bound that the corrector checks a frame's crop against, whichever
            // group it picks, so all groups must share it.
            throw CalibrationFormatError("inconsistent iso calibration width");
        }
        calibration.groups.emplace(group, std::move(channels));
    }
    if (calibration.groups.empty()) throw CalibrationFormatError("no corr_v12 iso groups found");
    return calibration;
}

}  // namespace quorvex::core
