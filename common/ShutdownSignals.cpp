// Self-pipe signal handling: the handler only writes a byte; the event loop reads it.
#include "common/ShutdownSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The signals that ask the program to end.
constexpr int CaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};

int readEnd = -1;
int writeEnd = -1;
bool installed = false;
// Set by the handler on the first signal; volatile sig_atomic_t is what a handler may write.
volatile std::sig_atomic_t shuttingDown = 0;

extern "C" void onShutdownSignal(int signalNumber)
{
    if (shuttingDown != 0) {
        // The program is already on its way out and was asked again: end now, with the
        // default action of this signal, so the parent sees it as the cause. The signal is
        // blocked while its handler runs and arrives as soon as the handler returns.
        std::signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    shuttingDown = 1;
    const int savedErrno = errno;  // the interrupted code may be about to read errno
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: should the pipe ever be full, the byte already waiting says enough.
    [[maybe_unused]] const ssize_t written = write(writeEnd, &byte, 1);
    errno = savedErrno;
}

bool setHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // A second signal of another kind waits until the first handler is done with the flag.
    for (int caught : CaughtSignals) sigaddset(&action.sa_mask, caught);
    action.sa_flags = SA_RESTART;  // the main loop's reads and writes go on undisturbed
    return sigaction(signalNumber, &action, nullptr) == 0;
}

bool ignoredAtStart(int signalNumber)
{
    struct sigaction current {};
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

namespace ShutdownSignals {

void openClosedStandardStreams()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free number, which is this one as the lower ones are open.
        const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != descriptor) {
            dup2(opened, descriptor);
            close(opened);
        }
    }
}

int install()
{
    if (installed) return readEnd;

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGPIPE, &ignore, nullptr) != 0) return -1;

    if (readEnd == -1) {
        int ends[2];
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
        readEnd = ends[0];
        writeEnd = ends[1];
    }

    for (int signalNumber : CaughtSignals) {
        if (ignoredAtStart(signalNumber)) continue;
        if (!setHandler(signalNumber, onShutdownSignal)) return -1;
    }
    installed = true;
    return readEnd;
}

int takeSignal()
{
    if (!installed) return 0;
    unsigned char byte = 0;
    ssize_t got;
    do {
        got = read(readEnd, &byte, 1);
    } while (got == -1 && errno == EINTR);
    return got == 1 ? byte : 0;
}

}  // namespace ShutdownSignals
