// The process's ends that come from outside: closed standard streams at start, and the
// signals that ask a program to end (Ctrl-C, the session manager, a logout). Plain POSIX,
// no toolkit, so any front end can route the signals through its own event loop and stop
// the card there, outside the signal handler.
#pragma once

namespace ShutdownSignals {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so no file the program
// opens later (a display connection, a driver's device) takes a standard stream's number
// and receives the program's diagnostics. Call it first thing in main, before anything
// opens a file.
void openClosedStandardStreams();

// Ignores SIGPIPE, so a closed pipe on a standard stream costs only the lost output.
// Catches SIGINT, SIGTERM and SIGHUP, except one that was ignored when the process started
// (nohup, background jobs of a non-interactive shell), which stays ignored. Each caught
// signal's number is written as one byte to a self-pipe; the handler makes only
// async-signal-safe calls. A second caught signal while the first is being handled ends
// the process at once with that signal, so a program that hangs on its way out can still
// be ended; the same signal again within a tenth of a second is taken as the first one
// delivered twice (timeout(1) signals the program and then its process group) and changes
// nothing. Returns the pipe's read end (non-blocking, close-on-exec), or -1 when the pipe
// or a handler can't be set up. A second call returns the same descriptor.
//
// With BlockedCalls::Resume a call the signal interrupts goes on where it was (an event
// loop's reads and writes). With BlockedCalls::Interrupt it fails with EINTR instead, so
// that a program blocked opening a FIFO with no reader, or writing to a pipe whose
// reader has stalled, can see requested() and end as asked.
enum class BlockedCalls { Resume, Interrupt };
int install(BlockedCalls blockedCalls = BlockedCalls::Resume);

// While one lives, the caught signals interrupt blocked calls as with
// BlockedCalls::Interrupt, whatever install() was told: a program that resumes its calls
// for the sake of its event loop, but must block outside it for a while (opening a FIFO,
// writing to a pipe whose reader stalls), can see requested() and go back to the loop,
// which then ends as asked. Its end resumes calls again as before. Nothing before
// install(); not for use from two threads at once.
class InterruptingBlockedCalls {
public:
    InterruptingBlockedCalls();
    ~InterruptingBlockedCalls();
    InterruptingBlockedCalls(const InterruptingBlockedCalls&) = delete;
    InterruptingBlockedCalls& operator=(const InterruptingBlockedCalls&) = delete;

private:
    bool changed_ = false;
};

// True once a caught signal has arrived, whether or not takeSignal() has read it yet.
bool requested();

// The number of a signal waiting on the pipe, or 0 when none waits. Never blocks.
int takeSignal();

}  // namespace ShutdownSignals
