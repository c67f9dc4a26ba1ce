// Replacing a user's file without ever leaving it half written: the new bytes go to a temporary
// file beside it ("<name>.tmp"), are flushed to the disk, and the temporary file is renamed over
// the old one. A crash or a full disk leaves either the old file or the new one, never a mix.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quorvex::core {

struct AtomicWriteResult {
    enum class Status {
        Ok,
        OpenFailed,   // the temporary file could not be created
        WriteFailed,  // writing or flushing it failed (full disk, I/O error)
        CommitFailed, // the rename over the target failed
        Interrupted,  // stopped before the rename (test seam only)
    };
    Status status = Status::Ok;
    std::filesystem::path tempPath;
    std::string systemError;  // strerror text of the failing call

    bool ok() const { return status == Status::Ok; }
};

// The temporary name used for target.
std::filesystem::path AtomicWriteTempPath(const std::filesystem::path& target);

// Never throws. On failure the target is untouched and the temporary file removed (except after
// an interruption, which leaves it behind as a crash would).
AtomicWriteResult WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Tests simulate a crash between the flush and the rename: while set, the hook sees the written
// temporary file and, when it returns true, the write stops there. Pass an empty function to clear.
using AtomicWriteInterruptHook = std::function<bool(const std::filesystem::path& tempPath)>;
void SetAtomicWriteInterruptForTesting(AtomicWriteInterruptHook hook);

}  // namespace quorvex::core
