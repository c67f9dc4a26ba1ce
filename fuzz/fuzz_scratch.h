// What the fuzz targets whose parsers read files share: a quiet logger and a scratch folder for
// the input files, in memory (/dev/shm) where the system has it, so an input costs no disk write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quorvex::fuzz {

// Once per process: no console log, and only errors in the log file.
void quietFuzzLogging();

// This process's own folder (created on first use); empty when none could be made.
const std::filesystem::path& fuzzScratchFolder();

// Replaces the file's content with the bytes; false when it could not be written.
bool writeFuzzInput(const std::filesystem::path& path, const uint8_t* data, size_t size);

}  // namespace quorvex::fuzz
