// Preloaded (LD_PRELOAD) into the program by the concurrent-runs test, so that runs started a
// moment apart meet their output names as runs started in the same millisecond do, every time
// instead of now and then:
// - QUORVEX_LOCKSTEP_CLOCK_NS: the wall clock stands still at these nanoseconds since the epoch,
//   so every run derives the same time-stamped name;
// - QUORVEX_LOCKSTEP_ROOT, QUORVEX_LOCKSTEP_BARRIER, QUORVEX_LOCKSTEP_PARTIES: the first folder
//   a run makes directly inside ROOT waits until PARTIES runs have reached that point (each
//   leaves a file in the BARRIER folder), for 30 s at most;
// - QUORVEX_LOCKSTEP_RENAME_BARRIER (with ROOT and PARTIES): likewise the first rename of a run
//   to a name directly inside ROOT (a whole output taking its final name), with its own folder.
// Without the variables every call goes straight to the C library.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool frozenClock(timespec* ts) {
    const char* value = std::getenv("QUORVEX_LOCKSTEP_CLOCK_NS");
    if (value == nullptr || ts == nullptr) return false;
    const long long ns = std::atoll(value);
    ts->tv_sec = static_cast<time_t>(ns / 1000000000LL);
    ts->tv_nsec = static_cast<long>(ns % 1000000000LL);
    return true;
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool directlyInside(const char* path, const char* root) {
    const std::string child = withoutTrailingSlashes(path);
    const size_t slash = child.rfind('/');
    return slash != std::string::npos && child.substr(0, slash) == withoutTrailingSlashes(root);
}

int entriesIn(const char* folder) {
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
    return count;
}

void waitForTheOtherRuns(const char* barrierVariable) {
    const char* barrier = std::getenv(barrierVariable);
    const char* parties = std::getenv("QUORVEX_LOCKSTEP_PARTIES");
    if (barrier == nullptr || parties == nullptr) return;
    const std::string mark = std::string(barrier) + "/" + std::to_string(::getpid());
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    for (int waited = 0; waited < 30000 && entriesIn(barrier) < std::atoi(parties); ++waited) ::usleep(1000);
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* ts) {
    using Real = int (*)(clockid_t, timespec*);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "clock_gettime"));
    if ((clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) && frozenClock(ts)) return 0;
    return real(clock, ts);
}

extern "C" int mkdir(const char* path, mode_t mode) {
    using Real = int (*)(const char*, mode_t);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "mkdir"));
    static std::atomic<bool> met{false};
    const char* root = std::getenv("QUORVEX_LOCKSTEP_ROOT");
    if (root != nullptr && path != nullptr && directlyInside(path, root) && !met.exchange(true)) {
        waitForTheOtherRuns("QUORVEX_LOCKSTEP_BARRIER");
    }
    return real(path, mode);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    using Real = int (*)(int, const char*, int, const char*, unsigned int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat2"));
    static std::atomic<bool> met{false};
    const char* root = std::getenv("QUORVEX_LOCKSTEP_ROOT");
    if (root != nullptr && to != nullptr && directlyInside(to, root) && !met.exchange(true)) {
        waitForTheOtherRuns("QUORVEX_LOCKSTEP_RENAME_BARRIER");
    }
    return real(fromDir, from, toDir, to, flags);
}
