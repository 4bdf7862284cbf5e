// Self-pipe signal handling: the handler only writes a byte; the event loop reads it.
#include "common/ShutdownSignals.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The signals that ask the program to end.
constexpr int CaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};

int readEnd = -1;
int writeEnd = -1;
bool installed = false;
bool restartsCalls = true;  // as install() was told
// The first caught signal's number, set by its handler; volatile sig_atomic_t is what a
// handler may write. The handlers never overlap (each blocks the others), so the time
// beside it is written and read by one handler at a time.
volatile std::sig_atomic_t firstSignal = 0;
timespec firstSignalAt{};

// The same signal this soon after the first is the same request delivered twice, as
// timeout(1) delivers it: to the program, then to the program's process group. A person
// asking again takes longer than this.
constexpr long RepeatWithinNanoseconds = 100'000'000;

bool isRepeatOfFirst(int signalNumber, const timespec& now)
{
    if (signalNumber != firstSignal) return false;
    const long long elapsed = (now.tv_sec - firstSignalAt.tv_sec) * 1'000'000'000LL +
                              (now.tv_nsec - firstSignalAt.tv_nsec);
    return elapsed < RepeatWithinNanoseconds;
}

extern "C" void onShutdownSignal(int signalNumber)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
    if (firstSignal != 0) {
        if (isRepeatOfFirst(signalNumber, now)) return;
        // The program is already on its way out and was asked again: end now, with the
        // default action of this signal, so the parent sees it as the cause. The signal is
        // blocked while its handler runs and arrives as soon as the handler returns.
        std::signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    firstSignalAt = now;
    firstSignal = signalNumber;
    const int savedErrno = errno;  // the interrupted code may be about to read errno
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: should the pipe ever be full, the byte already waiting says enough.
    [[maybe_unused]] const ssize_t written = write(writeEnd, &byte, 1);
    errno = savedErrno;
}

bool setHandler(int signalNumber, void (*handler)(int), bool restartCalls)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // A second signal of another kind waits until the first handler is done with the flag.
    for (int caught : CaughtSignals) sigaddset(&action.sa_mask, caught);
    // Restarted, the main loop's reads and writes go on undisturbed; not restarted, a
    // blocked call returns EINTR and its caller can look at the request.
    action.sa_flags = restartCalls ? SA_RESTART : 0;
    return sigaction(signalNumber, &action, nullptr) == 0;
}

bool ignoredAtStart(int signalNumber)
{
    struct sigaction current {};
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Only the handlers install() set are changed: an ignored signal stays ignored.
void setRestarting(bool restartCalls)
{
    for (int signalNumber : CaughtSignals) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == onShutdownSignal) {
            setHandler(signalNumber, onShutdownSignal, restartCalls);
        }
    }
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

int install(BlockedCalls blockedCalls)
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
        if (!setHandler(signalNumber, onShutdownSignal, blockedCalls == BlockedCalls::Resume)) {
            return -1;
        }
    }
    installed = true;
    restartsCalls = blockedCalls == BlockedCalls::Resume;
    return readEnd;
}

InterruptingBlockedCalls::InterruptingBlockedCalls() : changed_(installed && restartsCalls)
{
    if (changed_) setRestarting(false);
}

InterruptingBlockedCalls::~InterruptingBlockedCalls()
{
    if (changed_) setRestarting(true);
}

bool requested() { return firstSignal != 0; }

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
