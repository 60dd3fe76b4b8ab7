/*
 * Turns SIGINT, SIGTERM and SIGHUP into the Qt signal received through a self-pipe. The handler
 * writes the signal number as one byte into the pipe, and readPipe() empties the pipe on the event
 * loop. The pipe ends are shared by all instances and created only once.
 */
#include "cli/SignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};
const int Watched[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int number)
{
    // Only write() is called here, and errno is restored for the interrupted code. On a full
    // non-blocking pipe the byte is dropped rather than blocking.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent)
{
    // If pipe2 fails, no notifier or handlers are set up and the signals keep their default
    // action.
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : Watched)
        ::sigaction(number, &action, nullptr);
    // A handler that does nothing, not SIG_IGN: the encoders started later
    // get the default back at exec.
    struct sigaction quiet = {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    ::sigaction(SIGPIPE, &quiet, nullptr);
}

SignalWatcher::~SignalWatcher()
{
    for (int number : Watched)
        ::signal(number, SIG_DFL);
}

void SignalWatcher::readPipe()
{
    unsigned char bytes[16];
    for (;;) {
        // Reads until the pipe is empty, so several signals that arrive before one wake-up are
        // each emitted, in order.
        const ssize_t n = ::read(pipeEnds[0], bytes, sizeof bytes);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            emit received(bytes[i]);
    }
}
