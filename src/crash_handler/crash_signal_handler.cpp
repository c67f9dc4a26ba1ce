/*
 * Catches fatal signals, writes a raw text report and runs a separate program on it before the
 * process dies. installCrashSignalHandlers copies the paths into fixed buffers, sets up the
 * alternate stack and saves the previous actions, so a crash finds its inputs ready in the
 * globals. On a signal, onFatalSignal lets one caller into writeReport, which fills the file and
 * passes its path to runSymboliser. The signal is then raised again with its default action, so
 * the process still ends as the system expects.
 */
#include "crash_handler/crash_signal_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

extern char** environ;

namespace quorvex::utils {
namespace {

// A signal's position here is also its slot in g_previousActions, so installing and removing rely
// on this order.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr size_t kPathCapacity = 4096;
constexpr int kMaxFrames = 128;
// The handler program gets this long to symbolise before the process dies anyway.
constexpr int kSymboliserWaitMs = 20000;

// Everything the handler touches is prepared before a crash; it allocates nothing.
char g_databaseFolder[kPathCapacity];
char g_handlerPath[kPathCapacity];
char g_metadataPath[kPathCapacity];
std::array<struct sigaction, sizeof(kFatalSignals) / sizeof(int)> g_previousActions;
// Must stay allocated while sigaltstack points at it, since the handler runs on this memory.
std::vector<char> g_alternateStack;
bool g_installed = false;
// Set by the first crash and not cleared again: a fault inside the handler, or in a second thread,
// writes no further report.
std::atomic<bool> g_handling{false};

// --- async-signal-safe text output
struct Writer {
    int fd;
    void text(const char* s) {
        size_t n = std::strlen(s);
        // write may take only part of the text, so the rest is tried again; an error or 0 ends the
        // attempt.
        while (n > 0) {
            const ssize_t w = ::write(fd, s, n);
            if (w <= 0) return;
            s += w;
            n -= static_cast<size_t>(w);
        }
    }
    void number(uint64_t value, int base = 10) {
        char digits[32];
        int len = 0;
        // Digits come out lowest first and are reversed below: 255 in base 16 gives f, f and then
        // 0xff. The do loop makes 0 print one digit.
        do {
            const int d = static_cast<int>(value % base);
            digits[len++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            value /= base;
        } while (value != 0 && len < 31);
        char out[34];
        int pos = 0;
        if (base == 16) out[pos++] = '0', out[pos++] = 'x';
        while (len > 0) out[pos++] = digits[--len];
        out[pos] = '\0';
        text(out);
    }
};

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        case SIGTRAP: return "SIGTRAP";
        default: return "SIGNAL";
    }
}

// dst = a + b + c, cut to the capacity.
void joinPath(char* dst, const char* a, const char* b, const char* c) {
    size_t pos = 0;
    for (const char* part : {a, b, c}) {
        for (; *part != '\0' && pos + 1 < kPathCapacity; ++part) dst[pos++] = *part;
    }
    dst[pos] = '\0';
}

void copyFile(Writer& out, const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[4097];
    for (;;) {
        // One byte is left for the terminator that text() needs.
        const ssize_t n = ::read(fd, buffer, sizeof(buffer) - 1);
        if (n <= 0) break;
        buffer[n] = '\0';
        Writer{out.fd}.text(buffer);
    }
    ::close(fd);
}

void runSymboliser(const char* reportPath) {
    const pid_t child = ::fork();
    if (child == 0) {
        char* const argv[] = {g_handlerPath, const_cast<char*>("--symbolize"), const_cast<char*>(reportPath),
                              g_databaseFolder, g_metadataPath, nullptr};
        ::execve(g_handlerPath, argv, environ);
        ::_exit(127);
    }
    if (child < 0) return;
    // Polling allows a time limit: 2000 ticks of 10 ms make up the 20 seconds. The exit status is
    // not used; a run that fails leaves the raw report in pending.
    for (int waited = 0; waited < kSymboliserWaitMs; waited += 10) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) return;
        const struct timespec tick = {0, 10 * 1000 * 1000};
        ::nanosleep(&tick, nullptr);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

void writeReport(int sig, siginfo_t* info, void* context) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t stamp = static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);

    // "<database>/pending/<time in ns, hex>-<pid>.report"
    char id[64];
    {
        char buffer[64];
        int len = 0;
        uint64_t v = stamp;
        char digits[32];
        int n = 0;
        do { digits[n++] = "0123456789abcdef"[v % 16]; v /= 16; } while (v != 0);
        while (n > 0) buffer[len++] = digits[--n];
        buffer[len++] = '-';
        // n is back at 0 after the copy, so digits can be used again for the process id.
        v = static_cast<uint64_t>(::getpid());
        do { digits[n++] = static_cast<char>('0' + v % 10); v /= 10; } while (v != 0);
        while (n > 0) buffer[len++] = digits[--n];
        buffer[len] = '\0';
        std::memcpy(id, buffer, static_cast<size_t>(len) + 1);
    }
    char reportPath[kPathCapacity];
    char name[kPathCapacity];
    joinPath(name, "/pending/", id, ".report");
    joinPath(reportPath, g_databaseFolder, name, "");

    // O_EXCL refuses an existing file, so no earlier report is overwritten; 0600 lets only the
    // owner read the memory layout.
    const int fd = ::open(reportPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    Writer out{fd};
    out.text("QUORVEX crash report\n");
    out.text("signal=");
    out.text(signalName(sig));
    out.text(" (");
    out.number(static_cast<uint64_t>(sig));
    out.text(")\ncode=");
    // si_code can be negative, as with SI_TKILL (-6); through uint32_t that prints as 4294967290
    // and not as a 20-digit number.
    out.number(static_cast<uint64_t>(static_cast<uint32_t>(info != nullptr ? info->si_code : 0)));
    out.text("\naddress=");
    out.number(reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr), 16);
    out.text("\npc=");
    uintptr_t pc = 0;
#if defined(__x86_64__)
    if (context != nullptr) pc = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#endif
    out.number(pc, 16);
    out.text("\npid=");
    out.number(static_cast<uint64_t>(::getpid()));
    out.text("\nthread=");
    out.number(static_cast<uint64_t>(::syscall(SYS_gettid)));
    out.text("\ntime=");
    out.number(static_cast<uint64_t>(now.tv_sec));
    // symbolizeCrashReport searches for this heading and for the maps heading below, so the texts
    // must change together.
    out.text("\nstack:\n");
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i) {
        out.number(reinterpret_cast<uintptr_t>(frames[i]), 16);
        out.text("\n");
    }
    out.text("maps:\n");
    copyFile(out, "/proc/self/maps");
    ::fsync(fd);
    ::close(fd);
    // Started after the close, so the program reads a finished file.
    runSymboliser(reportPath);
}

void onFatalSignal(int sig, siginfo_t* info, void* context) {
    if (!g_handling.exchange(true)) writeReport(sig, info, context);
    // The action was reset on entry (SA_RESETHAND): the signal now takes its default course.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Refuses a text that is too long, where joinPath would cut it: a shortened path would name
// another file.
bool copyInto(char* dst, const std::string& text) {
    if (text.size() + 1 > kPathCapacity) return false;
    std::memcpy(dst, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

bool installCrashSignalHandlers(const std::string& databaseFolder, const std::string& handlerPath,
                                const std::string& metadataPath) {
    // Without this, a second install would save onFatalSignal itself as the previous action, and
    // the earlier ones would be lost.
    if (g_installed) removeCrashSignalHandlers();
    if (!copyInto(g_databaseFolder, databaseFolder) || !copyInto(g_handlerPath, handlerPath) ||
        !copyInto(g_metadataPath, metadataPath)) {
        return false;
    }
    // backtrace() loads the unwinder on first use; do that now, not inside a crash.
    void* warmUp[4];
    ::backtrace(warmUp, 4);

    g_alternateStack.assign(std::max<size_t>(SIGSTKSZ, 64 * 1024), 0);
    stack_t stack{};
    stack.ss_sp = g_alternateStack.data();
    stack.ss_size = g_alternateStack.size();
    if (::sigaltstack(&stack, nullptr) != 0) return false;

    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    // SA_ONSTACK lets the handler run after a stack overflow on the thread that registered the
    // alternate stack, when its normal stack has no room left.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < g_previousActions.size(); ++i) {
        if (::sigaction(kFatalSignals[i], &action, &g_previousActions[i]) != 0) {
            // Puts back the actions already replaced, so a failed install leaves no handler
            // behind.
            for (size_t j = 0; j < i; ++j) ::sigaction(kFatalSignals[j], &g_previousActions[j], nullptr);
            return false;
        }
    }
    g_installed = true;
    return true;
}

void removeCrashSignalHandlers() {
    if (!g_installed) return;
    for (size_t i = 0; i < g_previousActions.size(); ++i) ::sigaction(kFatalSignals[i], &g_previousActions[i], nullptr);
    g_installed = false;
}

}  // namespace quorvex::utils
