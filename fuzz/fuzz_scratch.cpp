#include "fuzz/fuzz_scratch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "core/utils/logger.h"

namespace quorvex::fuzz {

// A fuzzing session runs for hours with inputs that fail on purpose: logging them would fill the
// user's own log folder and rotate away its history.
void quietFuzzLogging() { DisableLogging(); }

namespace {

// Removes the folder once this process has ended, however it ends. libFuzzer leaves with _Exit
// after a finding, a time-out or Ctrl-C, and a signal or a crash ends a process without its exit
// handlers; the end of a pipe whose writing end only this process holds comes in every case. A
// child waits for it, then removes the folder, unless a byte came first: the folder could not be
// made, and what stands at its name is someone else's. Returns the writing end, or -1 when no
// child could be started.
int removeOnceThisProcessEnds(const std::filesystem::path& folder) {
    // Everything the child uses is made before the fork: after it, in a process that may have
    // other threads, the child only makes system calls.
    std::string path = folder.string();
    char rm[] = "rm", force[] = "-rf", endOfOptions[] = "--";
    char* const argv[] = {rm, force, endOfOptions, path.data(), nullptr};
    char* const envp[] = {nullptr};
    int lifeline[2];
    if (::pipe2(lifeline, O_CLOEXEC) != 0) return -1;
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
        ssize_t got = 0;
        while ((got = ::read(lifeline[0], &byte, 1)) < 0 && errno == EINTR) {
        }
        if (got == 1) ::_exit(0);
        ::execve("/bin/rm", argv, envp);
        ::_exit(127);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(lifeline[0]);
    if (child < 0) {
        ::close(lifeline[1]);
        return -1;
    }
    return lifeline[1];  // open as long as this process lives
}

// Without a folder of its own, or room in it for an input, a target cannot run the input; that
// is no finding. _Exit: libFuzzer's exit handler would take this for one and write the input into
// the current folder.
[[noreturn]] void stopWithoutScratch(const char* cannot, const std::string& path,
                                     const std::string& reason) {
    std::fprintf(stderr, "%s: cannot %s %s: %s\n", program_invocation_short_name, cannot,
                 path.c_str(), reason.c_str());
    std::_Exit(1);
}

[[noreturn]] void stopWithoutScratchFolder(const std::string& folder, const std::string& reason) {
    stopWithoutScratch("make the scratch folder", folder, reason);
}

constexpr const char* kFolderPrefix = "quorvex-fuzz-";
// Marks a folder as a target's own, made by it: a folder of that name made by anyone else is
// never taken for one left behind.
constexpr const char* kOwnMark = ".quorvex-fuzz-scratch";

// A live target holds a lock on its folder as long as it lives (the descriptor closes with the
// process, however it ends), so that no other target takes the folder for one left behind, also
// across process-id namespaces sharing the memory.
void holdWhileAlive(const std::filesystem::path& folder) {
    static int held = -1;  // never closed
    held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held >= 0) ::flock(held, LOCK_SH);
}

// The folder the remover of a target would have removed, had it not ended with the target (both
// killed at once: a "pkill -9 -f fuzz_" matches the remover too, a fork of the target): removed
// by the next target to make its own. Only this user's folders (no link) that a target marked as
// its own, whose process no longer exists and whose lock nobody holds; every other name is left
// as it is. A folder under this process's own id is one of those too: process ids wrap, and this
// process has not made its folder yet.
void removeFoldersOfEndedTargets(const std::filesystem::path& base) {
    namespace fs = std::filesystem;
    const std::string prefix = kFolderPrefix;
    std::vector<fs::path> ended;
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 || name.rfind(prefix, 0) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') continue;
        const auto pid = static_cast<pid_t>(std::stol(digits));
        if (pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH)) ended.push_back(it->path());
    }
    for (const fs::path& folder : ended) {
        struct stat status {};
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
            continue;
        if (::lstat((folder / kOwnMark).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        ::close(fd);
    }
}

std::filesystem::path makeScratchFolder() {
    namespace fs = std::filesystem;
    const std::string name = kFolderPrefix + std::to_string(::getpid());
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
    if (base.empty()) stopWithoutScratchFolder(name, "no temporary folder: " + ec.message());
    const fs::path own = base / name;
    removeFoldersOfEndedTargets(base);
    const int lifeline = removeOnceThisProcessEnds(own);  // before it exists: no end may come between
    // A new folder or none: a name already taken (a file, a link, a folder left by someone else)
    // is not this process's to write into or remove.
    if (::mkdir(own.c_str(), 0777) != 0) {
        const int error = errno;
        if (lifeline >= 0) {
            const char notOurs = 0;
            while (::write(lifeline, &notOurs, 1) < 0 && errno == EINTR) {
            }
        }
        stopWithoutScratchFolder(own.string(), std::strerror(error));
    }
    holdWhileAlive(own);
    // Without its mark (no room even for an empty file) the folder is only never taken by another.
    const int mark = ::open((own / kOwnMark).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mark >= 0) ::close(mark);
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

void writeFuzzInput(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) stopWithoutScratch("write the scratch file", path.string(), std::strerror(errno));
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full memory cuts a write short; the write after it fails and says why.
            const std::string reason = n < 0 ? std::strerror(errno) : "nothing written";
            ::close(fd);
            stopWithoutScratch("write the scratch file", path.string(), reason);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
        stopWithoutScratch("write the scratch file", path.string(), std::strerror(errno));
}

}  // namespace quorvex::fuzz
