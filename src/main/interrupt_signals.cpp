#include "main/interrupt_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quorvex::app {
namespace {

// The pipe between the handler and whoever reads it: [0] read, [1] write. Made once and never
// closed: a handler may write at any moment, and a closed number could by then be another file.
int g_pipe[2] = {-1, -1};

extern "C" void onInterruptSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

void setAction(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

QString interruptionText(unsigned char number) {
    return number == SIGINT ? QStringLiteral("interrupted by SIGINT") : QStringLiteral("interrupted by SIGTERM");
}

}  // namespace

bool installSignalHandlerUnlessIgnored(int signal, void (*handler)(int), int flags) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) return false;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) return false;
    setAction(signal, handler, flags);
    return true;
}

void catchInterruptSignals() {
    if (g_pipe[1] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // SA_RESTART: the other threads go on with their system calls; SA_RESETHAND: the next
    // signal takes the default action.
    for (int signal : {SIGINT, SIGTERM})
        installSignalHandlerUnlessIgnored(signal, onInterruptSignal, SA_RESTART | SA_RESETHAND);
}

QString takeInterruption() {
    if (g_pipe[0] < 0) return {};
    QString first;
    unsigned char number = 0;
    while (::read(g_pipe[0], &number, 1) == 1) {
        if (first.isEmpty()) first = interruptionText(number);
    }
    return first;
}

int interruptionDescriptor() { return g_pipe[0]; }

InterruptSignals::InterruptSignals(QObject* parent) : QObject(parent) {
    catchInterruptSignals();
    if (g_pipe[0] < 0) return;
    // Level-triggered: a signal already waiting in the pipe is told in the loop's first turn.
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InterruptSignals::readSignals);
}

// The handlers stay: a signal after the loop (every output final by then) is swallowed.
InterruptSignals::~InterruptSignals() { delete notifier_; }

void InterruptSignals::readSignals() {
    unsigned char number = 0;
    while (::read(g_pipe[0], &number, 1) == 1) emit interrupted(interruptionText(number));
}

}  // namespace quorvex::app
