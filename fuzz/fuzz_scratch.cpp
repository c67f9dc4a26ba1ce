#include "fuzz/fuzz_scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/utils/logger.h"

namespace quorvex::fuzz {

void quietFuzzLogging() {
    static const bool done = [] {
        g_enable_console_sink = false;
        ::setenv("QUORVEX_LOG_LEVEL", "error", 0);
        return true;
    }();
    (void)done;
}

namespace {

std::filesystem::path makeScratchFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
    const fs::path own = base / ("quorvex-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(own, ec);
    if (ec) return {};
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(fuzzScratchFolder(), ignored);
    });
    return own;
}

}  // namespace

const std::filesystem::path& fuzzScratchFolder() {
    // Never destroyed: the exit handler still needs it.
    static const auto* folder = new std::filesystem::path(makeScratchFolder());
    return *folder;
}

bool writeFuzzInput(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

}  // namespace quorvex::fuzz
