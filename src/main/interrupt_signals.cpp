#include "main/interrupt_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quorvex::app {
namespace {

// The pipe between the handler and the event loop: [0] read, [1] write. Written by the handler
// only (async-signal-safe write of one byte).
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

}  // namespace

bool installSignalHandlerUnlessIgnored(int signal, void (*handler)(int), int flags) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) return false;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) return false;
    setAction(signal, handler, flags);
    return true;
}

InterruptSignals::InterruptSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InterruptSignals::readSignal);
    // SA_RESTART: the export's threads go on with their system calls; SA_RESETHAND: the next
    // signal takes the default action.
    for (int signal : {SIGINT, SIGTERM}) {
        if (installSignalHandlerUnlessIgnored(signal, onInterruptSignal, SA_RESTART | SA_RESETHAND))
            caught_.push_back(signal);
    }
}

InterruptSignals::~InterruptSignals() {
    for (int signal : caught_) setAction(signal, SIG_DFL, 0);
    delete notifier_;
    for (int& fd : g_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void InterruptSignals::readSignal() {
    unsigned char number = 0;
    while (::read(g_pipe[0], &number, 1) == 1) {
        emit interrupted(number == SIGINT ? QStringLiteral("interrupted by SIGINT")
                                          : QStringLiteral("interrupted by SIGTERM"));
    }
}

}  // namespace quorvex::app
