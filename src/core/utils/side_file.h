// Opening a file the user names beside a clip (a calibration, a bare RAW frame) for reading.
// Only a regular file is opened for good: a FIFO or a device is refused at once, before a read
// could wait forever for a writer that never comes.
#pragma once

#include <string>

namespace quorvex::core {

// A descriptor open for reading (blocking reads), or -1 with error set: "<strerror>" when the
// file cannot be opened, "not a regular file" when it is something else. The caller closes it.
int OpenRegularFileForReading(const std::string& path, std::string& error);

}  // namespace quorvex::core
