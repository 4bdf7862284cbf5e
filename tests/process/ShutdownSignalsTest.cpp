// The signal and standard-stream set-up, each case in a child process of its own, since
// it changes the process's signal dispositions and descriptors for good.
#include "common/ShutdownSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Ends the child with this status when the check holds, so EXPECT_EXIT sees the result.
[[noreturn]] void exitWith(bool ok) { std::_Exit(ok ? 0 : 1); }

TEST(ShutdownSignalsDeathTest, EachCaughtSignalArrivesOnThePipeAsItsNumber)
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                const int pipe = ShutdownSignals::install();
                if (pipe < 0) exitWith(false);
                if (ShutdownSignals::takeSignal() != 0) exitWith(false);
                raise(signalNumber);  // the process survives it
                const bool arrived = ShutdownSignals::takeSignal() == signalNumber;
                const bool onlyOnce = ShutdownSignals::takeSignal() == 0;
                const bool sameEnd = ShutdownSignals::install() == pipe;
                const int flags = fcntl(pipe, F_GETFL);
                const bool nonBlocking = flags != -1 && (flags & O_NONBLOCK) != 0;
                const bool closeOnExec = (fcntl(pipe, F_GETFD) & FD_CLOEXEC) != 0;
                exitWith(arrived && onlyOnce && sameEnd && nonBlocking && closeOnExec);
            },
            testing::ExitedWithCode(0), "")
            << "signal " << signalNumber;
    }
}

TEST(ShutdownSignalsDeathTest, ASecondSignalEndsTheProcessWithThatSignal)
{
    EXPECT_EXIT(
        {
            ShutdownSignals::install();
            raise(SIGTERM);  // the first is only recorded
            raise(SIGINT);   // the program is already shutting down: this one ends it
            exitWith(false);
        },
        testing::KilledBySignal(SIGINT), "");
}

TEST(ShutdownSignalsDeathTest, ASecondSignalOfAnotherKindEndsTheProcessAtOnceWhateverThePair)
{
    // The repeat within a tenth of a second is forgiven only for the same signal: any
    // other one is a second request, even right after the first.
    const std::pair<int, int> pairs[] = {
        {SIGINT, SIGTERM}, {SIGINT, SIGHUP}, {SIGTERM, SIGHUP}, {SIGHUP, SIGINT}, {SIGHUP, SIGTERM}};
    for (const auto& [first, second] : pairs) {
        EXPECT_EXIT(
            {
                ShutdownSignals::install();
                raise(first);
                if (ShutdownSignals::takeSignal() != first) exitWith(false);
                raise(second);
                exitWith(false);
            },
            testing::KilledBySignal(second), "")
            << strsignal(first) << " then " << strsignal(second);
    }
}

TEST(ShutdownSignalsDeathTest, InterruptingBlockedCallsBreaksABlockedReadAndSaysSo)
{
    // As a recorder blocked writing to a stalled pipe: the call fails with EINTR and the
    // request is there to be seen, before anyone reads the pipe.
    EXPECT_EXIT(
        {
            ShutdownSignals::install(ShutdownSignals::BlockedCalls::Interrupt);
            int ends[2];
            if (pipe(ends) != 0) exitWith(false);
            const pid_t parent = getpid();
            if (fork() == 0) {
                usleep(200'000);
                kill(parent, SIGTERM);
                std::_Exit(0);
            }
            char byte = 0;
            const ssize_t got = read(ends[0], &byte, 1);  // nobody writes: only the signal ends it
            exitWith(got == -1 && errno == EINTR && ShutdownSignals::requested() &&
                     ShutdownSignals::takeSignal() == SIGTERM);
        },
        testing::ExitedWithCode(0), "");
}

// A window's program resumes its calls for its event loop; blocked outside it, as an
// export to a FIFO whose reader stalled is, the guard lets the signal break the call
// instead, and once the guard is gone calls resume again.
TEST(ShutdownSignalsDeathTest, ResumedCallsAreInterruptedWhileTheGuardLives)
{
    EXPECT_EXIT(
        {
            ShutdownSignals::install(ShutdownSignals::BlockedCalls::Resume);
            const auto flagsOf = [](int signalNumber) {
                struct sigaction current {};
                sigaction(signalNumber, nullptr, &current);
                return current.sa_flags & SA_RESTART;
            };
            int ends[2];
            if (pipe(ends) != 0) exitWith(false);
            const pid_t parent = getpid();
            ssize_t got = 0;
            int error = 0;
            {
                const ShutdownSignals::InterruptingBlockedCalls guard;
                if (flagsOf(SIGINT) != 0 || flagsOf(SIGTERM) != 0 || flagsOf(SIGHUP) != 0) exitWith(false);
                if (fork() == 0) {
                    usleep(200'000);
                    kill(parent, SIGTERM);
                    std::_Exit(0);
                }
                char byte = 0;
                got = read(ends[0], &byte, 1);  // nobody writes: only the signal ends it
                error = errno;
            }
            exitWith(got == -1 && error == EINTR && ShutdownSignals::requested() &&
                     ShutdownSignals::takeSignal() == SIGTERM && flagsOf(SIGINT) == SA_RESTART &&
                     flagsOf(SIGTERM) == SA_RESTART && flagsOf(SIGHUP) == SA_RESTART);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ShutdownSignalsDeathTest, TheSameSignalDeliveredTwiceAtOnceIsOneRequest)
{
    // As timeout(1) delivers it: to the program, then to its process group.
    EXPECT_EXIT(
        {
            ShutdownSignals::install();
            raise(SIGTERM);
            raise(SIGTERM);
            const bool once = ShutdownSignals::takeSignal() == SIGTERM &&
                              ShutdownSignals::takeSignal() == 0;
            exitWith(once);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ShutdownSignalsDeathTest, TheSameSignalAskedAgainLaterEndsTheProcess)
{
    EXPECT_EXIT(
        {
            ShutdownSignals::install();
            raise(SIGINT);
            usleep(300'000);  // a person pressing Ctrl-C a second time
            raise(SIGINT);
            exitWith(false);
        },
        testing::KilledBySignal(SIGINT), "");
}

TEST(ShutdownSignalsDeathTest, ASignalIgnoredAtStartStaysIgnored)
{
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);  // as nohup leaves it
            ShutdownSignals::install();
            raise(SIGHUP);
            const bool nothingWaits = ShutdownSignals::takeSignal() == 0;
            raise(SIGTERM);  // the others are still caught
            exitWith(nothingWaits && ShutdownSignals::takeSignal() == SIGTERM);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ShutdownSignalsDeathTest, AWriteIntoAPipeWithNoReaderFailsInsteadOfKilling)
{
    EXPECT_EXIT(
        {
            ShutdownSignals::install();
            int ends[2];
            if (pipe(ends) != 0) exitWith(false);
            close(ends[0]);
            const char byte = 'x';
            exitWith(write(ends[1], &byte, 1) == -1 && errno == EPIPE);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ShutdownSignalsDeathTest, ClosedStandardStreamsAreReopenedBeforeAnyFileTakesTheirNumber)
{
    // Each closed set of descriptors, as a caller's `<&-`, `>&-` and `2>&-` leave them.
    for (const auto& closed : {std::initializer_list<int>{2}, std::initializer_list<int>{0, 2},
                               std::initializer_list<int>{0, 1, 2}, std::initializer_list<int>{1}}) {
        EXPECT_EXIT(
            {
                for (int descriptor : closed) close(descriptor);
                ShutdownSignals::openClosedStandardStreams();
                bool allOpen = true;
                for (int descriptor = 0; descriptor <= 2; ++descriptor)
                    allOpen = allOpen && fcntl(descriptor, F_GETFD) != -1;
                const int next = open("/dev/null", O_RDONLY);
                exitWith(allOpen && next > 2);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(ShutdownSignalsTest, NothingWaitsBeforeInstalling)
{
    EXPECT_EQ(ShutdownSignals::takeSignal(), 0);
}

}  // namespace
