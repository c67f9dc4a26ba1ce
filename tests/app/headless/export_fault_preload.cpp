// Preloaded (LD_PRELOAD) into the program by the injected-faults test and the window-session
// test, to make one system call fail or slow, or a signal arrive, at the moment a fault needs.
// Unless told otherwise a variable is "<errno>:<text>": the call fails with that errno when its
// path contains the text (an empty text matches every path).
// - QUORVEX_FAULT_MKDIR: mkdir;
// - QUORVEX_FAULT_STATVFS: statvfs (the free-space query);
// - QUORVEX_FAULT_RENAME_FOLDER, QUORVEX_FAULT_RENAME_FILE: a rename (rename, renameat2) whose
//   source is a folder, or anything else;
// - QUORVEX_FAULT_WRITE: write on a descriptor whose file's path holds the text (the C library's
//   own buffered writes inside it are not seen);
// - QUORVEX_FAULT_WRITE_MIDWAY: the same, but the first such write takes half its bytes (at least
//   one) and only the later ones fail, as a disk that fails once the first bytes are down;
// - QUORVEX_FAULT_CREATE: open (not fopen) that may create the file (O_CREAT);
// - QUORVEX_FAULT_FSYNC: fsync and fdatasync on a descriptor whose file's path holds the text;
// - QUORVEX_FAULT_STAT: stat (how the program first looks at an input it is given);
// - QUORVEX_FAULT_OPEN_READ: opening a file for reading only (open, fopen), as for a file the
//   user may not read;
// - QUORVEX_FAULT_SIGNAL_AT_DRAIN=<signal number>: the first time an encoder is asked to drain
//   (a null frame sent: the video is closing), the process gets that signal, and the drain goes
//   on once the program's log (QUORVEX_LOG_FILE) tells it took the signal ("interrupted by"), so
//   the signal lands at that moment exactly;
// - QUORVEX_FAULT_SIGNAL_AT_RENAME_FILE, QUORVEX_FAULT_SIGNAL_AT_RENAME_FOLDER: "<signal
//   number>:<text>": the same at the first rename of a file (a folder) whose path holds the text
//   (a whole output taking its final name);
// - QUORVEX_FAULT_HOLD_AT_RENAME_FILE="<text>" with QUORVEX_FAULT_HOLD_FLAG=<path>: at the first
//   rename of a file whose path holds the text, the renaming thread creates the file at path and
//   waits until it is gone (60 s at most), so a whole output waits just before it takes its final
//   name while the test acts (presses Cancel in the window);
// - QUORVEX_FAULT_SIGNAL_AT_OPEN: "<signal number>:<text>": at the first open (open, fopen) of a
//   path that holds the text the calling thread gets that signal, handled before the open goes on
//   (a render's input read: the render has begun);
// - QUORVEX_FAULT_SIGNAL_AT_CREATE: "<signal number>:<text>": as at the drain, at the first
//   creation (open with O_CREAT, mkdir) of a path that holds the text (an export setting up makes
//   its temporary output: a video's file, a sequence's folder);
// - QUORVEX_FAULT_HOLD_AT_CREATE="<text>" with QUORVEX_FAULT_HOLD_FLAG=<path>: the hold of a rename
//   below, at the first creation of a path that holds the text;
// - QUORVEX_FAULT_SIGNAL_AT_GL_CONTEXT=<signal number>: as at the drain, the first time an EGL
//   context is made (eglCreateContext: a video export's first set-up step, or a sequence's preview
//   development set up after its first frame is decoded, in a run without a display);
// - QUORVEX_FAULT_SIGNAL_AT_FRAME_READ: "<signal number>:<text>": as at the drain, at the first
//   read of more than 64 KiB at once, on any thread but the main one, of a file whose path holds
//   the text: an export's first frame read for decoding, when "QUORVEX_MMAP" is 0 and the clip's
//   frames are larger than that (1024x512 makes 296 KiB);
// - QUORVEX_FAULT_SIGNAL_AT_EXIT=<signal number>: the program sends itself that signal when it
//   has returned from main and its exit handlers run, after every output is final;
// - QUORVEX_FAULT_GLX_MAKE_CURRENT=1: no GLX context can be made current (releasing the current
//   one still works), as on a display whose GL breaks after the context was made;
// - QUORVEX_FAULT_SLOW_READ: "<milliseconds>:<text>": a read of a file whose path contains the
//   text takes that much longer on every thread but the main one (a slow disk under playback;
//   clips are read through read() when "QUORVEX_MMAP" is 0);
// - QUORVEX_FAULT_READ_GATE=<path>: a read that QUORVEX_FAULT_SLOW_READ slows also waits while a
//   file is at that path, so a test holds the readers (an export's) at a moment of its choosing;
//   a read held there makes the file <path>.held, so the test knows the hold has begun.
// - QUORVEX_FAULT_ENVIRONMENT_AMONG_THREADS=1: a change of the environment (setenv, unsetenv,
//   putenv) while the process runs another thread ends it at once, with a line naming the
//   variable: the C library's getenv on that other thread may be reading the table the change
//   moves and frees (the logger's first time stamp reads TZ), a crash that comes once in
//   thousands of runs; this makes the window for it visible every time.
// Without the variables every call goes straight to the system's libraries.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The errno a call on path fails with under the variable, or 0.
int injectedError(const char* variable, const char* path) {
    const char* rule = std::getenv(variable);
    if (rule == nullptr || path == nullptr) return 0;
    const char* colon = std::strchr(rule, ':');
    if (colon == nullptr) return 0;
    return std::strstr(path, colon + 1) != nullptr ? std::atoi(rule) : 0;
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The path of the file a descriptor is open on, into path; false when the system cannot say.
bool descriptorPath(int descriptor, char* path, size_t size) {
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", descriptor);
    const ssize_t length = ::readlink(link, path, size - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    return true;
}

// -1 with the rule's errno when the rule in variable names path; else the real call's answer.
template <typename Next, typename... Args>
int unlessInjected(const char* variable, const char* path, Next next, Args... args) {
    if (const int error = injectedError(variable, path)) {
        errno = error;
        return -1;
    }
    return next(args...);
}

bool isFolder(const char* path) {
    struct stat status {};
    return path != nullptr && ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// The errno a rename of from fails with under the two rename rules, or 0.
int renameError(const char* from) {
    return injectedError(isFolder(from) ? "QUORVEX_FAULT_RENAME_FOLDER" : "QUORVEX_FAULT_RENAME_FILE", from);
}

bool logTellsSignalTaken(const char* log) {
    FILE* file = std::fopen(log, "rb");
    if (file == nullptr) return false;
    std::string text;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, n);
    std::fclose(file);
    return text.find("interrupted by") != std::string::npos;
}

// Sends the process signal, then holds the calling thread until the program's log tells it took
// the signal (the log reaches its file within a second), for 30 s at most.
void signalAndHoldUntilTaken(int signal) {
    ::kill(::getpid(), signal);
    const char* log = std::getenv("QUORVEX_LOG_FILE");
    for (int waited = 0; log != nullptr && waited < 30000 && !logTellsSignalTaken(log); waited += 10) ::usleep(10000);
}

// The signal of the "<signal number>" rule in variable, the first time its moment comes.
void signalOnce(const char* variable, std::atomic<bool>& raised) {
    const char* number = std::getenv(variable);
    if (number != nullptr && std::atoi(number) > 0 && !raised.exchange(true)) signalAndHoldUntilTaken(std::atoi(number));
}

// The signal of the "<signal number>:<text>" rule in variable, the first time path holds its text.
void signalOnceAt(const char* variable, const char* path, std::atomic<bool>& raised) {
    if (const int signal = injectedError(variable, path); signal != 0 && !raised.exchange(true))
        signalAndHoldUntilTaken(signal);
}

// The signal under the two signal-at-rename rules, sent at the first rename they name.
void signalAtRename(const char* from) {
    static std::atomic<bool> raised{false};
    signalOnceAt(isFolder(from) ? "QUORVEX_FAULT_SIGNAL_AT_RENAME_FOLDER" : "QUORVEX_FAULT_SIGNAL_AT_RENAME_FILE",
                 from, raised);
}

// Whether path holds the text of the hold rule in variable, the first time it does.
bool firstHeld(const char* variable, const char* path, std::atomic<bool>& held) {
    const char* text = std::getenv(variable);
    return text != nullptr && std::getenv("QUORVEX_FAULT_HOLD_FLAG") != nullptr && path != nullptr &&
           std::strstr(path, text) != nullptr && !held.exchange(true);
}

// Makes the hold flag file and waits until the test removes it.
void holdUntilFlagRemoved() {
    const char* flag = std::getenv("QUORVEX_FAULT_HOLD_FLAG");
    if (FILE* file = std::fopen(flag, "wb")) std::fclose(file);
    struct stat status {};
    for (int waited = 0; waited < 60000 && ::stat(flag, &status) == 0; waited += 10) ::usleep(10000);
}

// Holds the first rename the hold rule names until the test removes the flag file.
void holdAtRename(const char* from) {
    static std::atomic<bool> held{false};
    if (!isFolder(from) && firstHeld("QUORVEX_FAULT_HOLD_AT_RENAME_FILE", from, held)) holdUntilFlagRemoved();
}

// The signal and the hold of the two at-create rules, at the first creation each names.
void atCreate(const char* path) {
    static std::atomic<bool> raised{false};
    signalOnceAt("QUORVEX_FAULT_SIGNAL_AT_CREATE", path, raised);
    static std::atomic<bool> held{false};
    if (firstHeld("QUORVEX_FAULT_HOLD_AT_CREATE", path, held)) holdUntilFlagRemoved();
}

}  // namespace

extern "C" int mkdir(const char* path, mode_t mode) {
    static const auto next = real<int (*)(const char*, mode_t)>("mkdir");
    atCreate(path);
    return unlessInjected("QUORVEX_FAULT_MKDIR", path, next, path, mode);
}

extern "C" int statvfs(const char* path, struct statvfs* buffer) {
    static const auto next = real<int (*)(const char*, struct statvfs*)>("statvfs");
    return unlessInjected("QUORVEX_FAULT_STATVFS", path, next, path, buffer);
}

extern "C" int statvfs64(const char* path, struct statvfs64* buffer) {
    static const auto next = real<int (*)(const char*, struct statvfs64*)>("statvfs64");
    return unlessInjected("QUORVEX_FAULT_STATVFS", path, next, path, buffer);
}

extern "C" int stat(const char* path, struct stat* buffer) {
    static const auto next = real<int (*)(const char*, struct stat*)>("stat");
    return unlessInjected("QUORVEX_FAULT_STAT", path, next, path, buffer);
}

extern "C" int stat64(const char* path, struct stat64* buffer) {
    static const auto next = real<int (*)(const char*, struct stat64*)>("stat64");
    return unlessInjected("QUORVEX_FAULT_STAT", path, next, path, buffer);
}

namespace {

using OpenCall = int (*)(const char*, int, ...);
using FopenCall = FILE* (*)(const char*, const char*);

// The signal of the signal-at-open rule, raised at the first open it names.
void signalAtOpen(const char* path) {
    static std::atomic<bool> raised{false};
    if (const int signal = injectedError("QUORVEX_FAULT_SIGNAL_AT_OPEN", path); signal != 0 && !raised.exchange(true))
        ::raise(signal);
}

// The errno an open of path fails with under the rules: an open for reading alone, or one that
// may create the file.
int openError(const char* path, bool readOnly, bool creates) {
    signalAtOpen(path);
    if (creates) atCreate(path);
    if (readOnly) return injectedError("QUORVEX_FAULT_OPEN_READ", path);
    return creates ? injectedError("QUORVEX_FAULT_CREATE", path) : 0;
}

int openUnlessInjected(OpenCall next, const char* path, int flags, va_list arguments) {
    // The mode follows flags only when the call may create a file.
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = creates ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    if (const int error = openError(path, (flags & O_ACCMODE) == O_RDONLY, (flags & O_CREAT) != 0)) {
        errno = error;
        return -1;
    }
    return next(path, flags, mode);
}

FILE* fopenUnlessInjected(FopenCall next, const char* path, const char* mode) {
    const bool readOnly = mode != nullptr && mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
    if (const int error = openError(path, readOnly, false)) {
        errno = error;
        return nullptr;
    }
    return next(path, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    static const auto next = real<OpenCall>("open");
    va_list arguments;
    va_start(arguments, flags);
    const int result = openUnlessInjected(next, path, flags, arguments);
    va_end(arguments);
    return result;
}

extern "C" int open64(const char* path, int flags, ...) {
    static const auto next = real<OpenCall>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const int result = openUnlessInjected(next, path, flags, arguments);
    va_end(arguments);
    return result;
}

extern "C" FILE* fopen(const char* path, const char* mode) {
    static const auto next = real<FopenCall>("fopen");
    return fopenUnlessInjected(next, path, mode);
}

extern "C" FILE* fopen64(const char* path, const char* mode) {
    static const auto next = real<FopenCall>("fopen64");
    return fopenUnlessInjected(next, path, mode);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    signalAtRename(from);
    holdAtRename(from);
    if (const int error = renameError(from)) {
        errno = error;
        return -1;
    }
    return next(fromDir, from, toDir, to, flags);
}

extern "C" int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    signalAtRename(from);
    holdAtRename(from);
    if (const int error = renameError(from)) {
        errno = error;
        return -1;
    }
    return next(from, to);
}

extern "C" ssize_t write(int fd, const void* data, size_t bytes) {
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    static std::atomic<bool> midwayBegun{false};
    char path[4096];
    if (std::getenv("QUORVEX_FAULT_WRITE") != nullptr && descriptorPath(fd, path, sizeof(path))) {
        if (const int error = injectedError("QUORVEX_FAULT_WRITE", path)) {
            errno = error;
            return -1;
        }
    }
    if (std::getenv("QUORVEX_FAULT_WRITE_MIDWAY") != nullptr && descriptorPath(fd, path, sizeof(path))) {
        if (const int error = injectedError("QUORVEX_FAULT_WRITE_MIDWAY", path)) {
            if (!midwayBegun.exchange(true)) return next(fd, data, bytes > 1 ? bytes / 2 : bytes);
            errno = error;
            return -1;
        }
    }
    return next(fd, data, bytes);
}

namespace {

// -1 with the rule's errno when the rule in variable names the descriptor's file; else the real
// call's answer.
int unlessInjectedOnDescriptor(const char* variable, int fd, int (*next)(int)) {
    char path[4096];
    if (std::getenv(variable) != nullptr && descriptorPath(fd, path, sizeof(path))) {
        if (const int error = injectedError(variable, path)) {
            errno = error;
            return -1;
        }
    }
    return next(fd);
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    return unlessInjectedOnDescriptor("QUORVEX_FAULT_FSYNC", fd, next);
}

extern "C" int fdatasync(int fd) {
    static const auto next = real<int (*)(int)>("fdatasync");
    return unlessInjectedOnDescriptor("QUORVEX_FAULT_FSYNC", fd, next);
}

struct AVCodecContext;
struct AVFrame;

extern "C" int avcodec_send_frame(AVCodecContext* context, const AVFrame* frame) {
    static const auto next = real<int (*)(AVCodecContext*, const AVFrame*)>("avcodec_send_frame");
    static std::atomic<bool> raised{false};
    if (frame == nullptr) signalOnce("QUORVEX_FAULT_SIGNAL_AT_DRAIN", raised);
    return next(context, frame);
}

using EGLHandle = void*;

extern "C" EGLHandle eglCreateContext(EGLHandle display, EGLHandle config, EGLHandle share, const int* attributes) {
    static const auto next = real<EGLHandle (*)(EGLHandle, EGLHandle, EGLHandle, const int*)>("eglCreateContext");
    static std::atomic<bool> raised{false};
    signalOnce("QUORVEX_FAULT_SIGNAL_AT_GL_CONTEXT", raised);
    return next(display, config, share, attributes);
}

namespace {

bool isTheProgram() { return std::strcmp(program_invocation_short_name, "quorvex") == 0; }

void raiseAtExit() {
    const char* number = std::getenv("QUORVEX_FAULT_SIGNAL_AT_EXIT");
    if (number != nullptr) ::raise(std::atoi(number));
}

// Before the program's own start-up: its exit handlers and static objects go before this one.
__attribute__((constructor)) void registerSignalAtExit() {
    if (std::getenv("QUORVEX_FAULT_SIGNAL_AT_EXIT") != nullptr && isTheProgram()) std::atexit(raiseAtExit);
}

bool glxMakeCurrentFails(const void* context) {
    const char* rule = std::getenv("QUORVEX_FAULT_GLX_MAKE_CURRENT");
    return context != nullptr && rule != nullptr && std::strcmp(rule, "1") == 0;
}

}  // namespace

// GLX's types, as far as these calls need them.
using GLXDisplay = void;
using GLXDrawableId = unsigned long;
using GLXContextHandle = void*;

extern "C" int glXMakeCurrent(GLXDisplay* display, GLXDrawableId drawable, GLXContextHandle context) {
    static const auto next = real<int (*)(GLXDisplay*, GLXDrawableId, GLXContextHandle)>("glXMakeCurrent");
    return glxMakeCurrentFails(context) ? 0 : next(display, drawable, context);
}

extern "C" int glXMakeContextCurrent(GLXDisplay* display, GLXDrawableId draw, GLXDrawableId read,
                                     GLXContextHandle context) {
    static const auto next =
        real<int (*)(GLXDisplay*, GLXDrawableId, GLXDrawableId, GLXContextHandle)>("glXMakeContextCurrent");
    return glxMakeCurrentFails(context) ? 0 : next(display, draw, read, context);
}

namespace {

// The signal of the signal-at-frame-read rule, at the first read it names.
void signalAtFrameRead(int descriptor, size_t count) {
    static std::atomic<bool> raised{false};
    char path[4096];
    if (count <= 64 * 1024 || raised.load() || std::getenv("QUORVEX_FAULT_SIGNAL_AT_FRAME_READ") == nullptr ||
        ::syscall(SYS_gettid) == ::getpid() || !descriptorPath(descriptor, path, sizeof(path)))
        return;
    signalOnceAt("QUORVEX_FAULT_SIGNAL_AT_FRAME_READ", path, raised);
}

}  // namespace

extern "C" ssize_t read(int descriptor, void* buffer, size_t count) {
    static const auto next = real<ssize_t (*)(int, void*, size_t)>("read");
    signalAtFrameRead(descriptor, count);
    char path[4096];
    if (std::getenv("QUORVEX_FAULT_SLOW_READ") != nullptr && ::syscall(SYS_gettid) != ::getpid() &&
        descriptorPath(descriptor, path, sizeof(path))) {
        if (const int delayMs = injectedError("QUORVEX_FAULT_SLOW_READ", path)) {
            const char* gate = std::getenv("QUORVEX_FAULT_READ_GATE");
            if (gate != nullptr && ::access(gate, F_OK) == 0) {
                const std::string held = std::string(gate) + ".held";
                const int marker = static_cast<int>(
                    ::syscall(SYS_openat, AT_FDCWD, held.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
                if (marker >= 0) ::close(marker);
                while (::access(gate, F_OK) == 0) ::usleep(20 * 1000);
            }
            ::usleep(static_cast<useconds_t>(delayMs) * 1000);
        }
    }
    return next(descriptor, buffer, count);
}

namespace {

// The number of threads the process runs now, from /proc/self/stat (its 20th field); 1 when
// the system cannot say.
long threadCount() {
    char stat[1024];
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    const ssize_t length = ::pread(fd, stat, sizeof(stat) - 1, 0);
    ::close(fd);
    if (length <= 0) return 1;
    stat[length] = '\0';
    const char* field = std::strrchr(stat, ')');  // the name may hold blanks: fields follow it
    for (int n = 2; field != nullptr && n < 20; ++n) field = std::strchr(field + 1, ' ');
    return field == nullptr ? 1 : std::strtol(field + 1, nullptr, 10);
}

// Ends the process when the environment changes while another thread runs, under the rule.
void checkEnvironmentChange(const char* call, const char* name) {
    const char* rule = std::getenv("QUORVEX_FAULT_ENVIRONMENT_AMONG_THREADS");
    if (rule == nullptr || std::strcmp(rule, "1") != 0) return;
    const long threads = threadCount();
    if (threads <= 1) return;
    std::fprintf(stderr, "fault library: %s(%s) while %ld threads run\n", call, name != nullptr ? name : "", threads);
    std::fflush(stderr);
    ::_exit(86);
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) {
    static const auto next = real<int (*)(const char*, const char*, int)>("setenv");
    checkEnvironmentChange("setenv", name);
    return next(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) {
    static const auto next = real<int (*)(const char*)>("unsetenv");
    checkEnvironmentChange("unsetenv", name);
    return next(name);
}

extern "C" int putenv(char* assignment) {
    static const auto next = real<int (*)(char*)>("putenv");
    checkEnvironmentChange("putenv", assignment);
    return next(assignment);
}
