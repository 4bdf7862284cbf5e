// Starting the card for the command-line programs, and their wait between polls.
#include "capture/CardStart.h"

#include "acquisition/CardIdentification.h"
#include "capture/CaptureOptions.h"
#include "common/ShutdownSignals.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The card keeps at most 256 finished blocks; at its top rate (833 blocks a second)
// that is 0.3 s. Polling every 5 ms leaves the writer most of that for a slow write.
constexpr int PollMilliseconds = 5;

}  // namespace

CardStart startCard(int32_t scanRate, const std::function<void(const std::string&)>& say)
{
    CardStart start;
    std::string loadError;
    std::unique_ptr<LoadedCardDriver> card = LoadedCardDriver::load(loadError);
    if (!card) {
        say(loadError);
        start.status = ExitFailure;
        return start;
    }
    identifyCard(start.module, start.window, *card);
    // The card states its top speed in units of 10 000 scans a second.
    start.topRate = start.module.CardInfo[2] * 10000;
    if (start.topRate > 0 && scanRate > start.topRate) {
        say("--rate " + std::to_string(scanRate) + " is above the card's top rate of " +
            std::to_string(start.topRate) + " scans per second");
        start.status = ExitUsage;
        return start;
    }
    // Only the simulated card numbers its blocks; it has extras a real driver lacks.
    start.simulated = dlsym(card->handle(), "QalSim_DroppedBlocks") != nullptr;
    start.card = std::move(card);
    return start;
}

std::function<bool()> pollWait(int signalFd)
{
    return [signalFd] {
        if (signalFd < 0) {
            usleep(PollMilliseconds * 1000);
            return ShutdownSignals::requested();
        }
        pollfd signals{signalFd, POLLIN, 0};
        if (poll(&signals, 1, PollMilliseconds) > 0) return ShutdownSignals::takeSignal() != 0;
        return ShutdownSignals::requested();
    };
}
