// What the fuzz targets whose parsers read files share: logging that writes nowhere, and a
// scratch folder for the input files, in memory (/dev/shm) where the system has it, so an input
// costs no disk write. Nothing of either outlives the process, however it ends (a folder whose
// remover was killed with the process goes when the next target makes its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quorvex::fuzz {

// Once per process, before anything logs: no log file, no console, no start-up lines.
void quietFuzzLogging();

// This process's own folder (created on first use), removed when the process ends: by its exit,
// and for every other end (a signal, a crash, libFuzzer's own exit after a finding or Ctrl-C) by a
// small process that outlives it; when that one is killed too (a broad "pkill -9"), by the next
// target that makes its folder, which removes the folders of targets no longer running. When none
// can be made (the memory full, the name taken) the process stops with exit code 1 and one line
// on standard error saying why.
const std::filesystem::path& fuzzScratchFolder();

// Replaces the file's content with the bytes. When they cannot all be written (the memory full,
// even partway) the process stops as it does without a folder: exit code 1 and one line on
// standard error saying why, no finding.
void writeFuzzInput(const std::filesystem::path& path, const uint8_t* data, size_t size);

}  // namespace quorvex::fuzz
