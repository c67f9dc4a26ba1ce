// Reads a calibration file (a ZIP of NumPy arrays, keys "corr_v12__<group>__...") into
// CalibrationData. Everything throws CalibrationFormatError (or a number conversion's exception)
// with the message the loader reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/raw/calibration_data.h"
#include "core/raw/zip_local_entries.h"

namespace quorvex::core {

// Larger files are refused before they are read into memory; real calibrations are a few MB.
inline constexpr uint64_t kMaxCalibrationFileBytes = uint64_t{256} << 20;

// The whole file, after the open, size and read checks of the loader.
std::vector<uint8_t> readCalibrationFileBytes(const std::string& path);

// Builds the calibration from the entries of an archive.
CalibrationData buildCalibrationFromEntries(const ZipEntryMap& entries);
// Builds the calibration from the bytes of a whole archive.
CalibrationData parseCalibrationArchive(const uint8_t* data, size_t size);

// key + ".npy" as an integer scalar ("<i8" or "<u8"; the low 32 bits, signed).
int readScalarInt(const ZipEntryMap& entries, const std::string& key);
// key + ".npy" as a float64 vector ("<f8" or "|f8") of all its elements.
std::vector<double> readFloat64Vector(const ZipEntryMap& entries, const std::string& key);

}  // namespace quorvex::core
