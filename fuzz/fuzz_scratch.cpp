#include "fuzz/fuzz_scratch.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/utils/logger.h"

namespace quorvex::fuzz {

// A fuzzing session runs for hours with inputs that fail on purpose: logging them would fill the
// user's own log folder and rotate away its history.
void quietFuzzLogging() { DisableLogging(); }

namespace {

// Removes the folder once this process has ended, however it ends. libFuzzer leaves with _Exit
// after a finding, a time-out or Ctrl-C, and a signal or a crash ends a process without its exit
// handlers; the end of a pipe whose writing end only this process holds comes in every case. A
// child waits for it, then removes the folder.
void removeOnceThisProcessEnds(const std::filesystem::path& folder) {
    // Everything the child uses is made before the fork: after it, in a process that may have
    // other threads, the child only makes system calls.
    std::string path = folder.string();
    char rm[] = "rm", force[] = "-rf", endOfOptions[] = "--";
    char* const argv[] = {rm, force, endOfOptions, path.data(), nullptr};
    char* const envp[] = {nullptr};
    int lifeline[2];
    if (::pipe2(lifeline, O_CLOEXEC) != 0) return;
    // The child starts with every signal held, and keeps them so: a Ctrl-C in the terminal goes
    // to the target's whole process group, and must not end the child before it has a session
    // of its own, or after.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::close(lifeline[1]);
        const int null = ::open("/dev/null", O_RDWR);  // the target's output ends with it
        for (int stream = 0; stream <= 2; ++stream) ::dup2(null, stream);
        char byte = 0;
        while (::read(lifeline[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::execve("/bin/rm", argv, envp);
        ::_exit(127);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(lifeline[0]);
    if (child < 0) ::close(lifeline[1]);
    // Otherwise the writing end stays open as long as this process lives.
}

std::filesystem::path makeScratchFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
    const fs::path own = base / ("quorvex-fuzz-" + std::to_string(::getpid()));
    removeOnceThisProcessEnds(own);  // before it exists: no end may come between
    fs::create_directories(own, ec);
    if (ec) return {};
    // An ordinary exit removes it at once.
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
