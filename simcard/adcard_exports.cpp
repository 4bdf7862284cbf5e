// The simulated card's C entry points: the driver's exact interface (driver/adcard.h)
// and the test extras (simcard/QalSim.h), each a thin call into the card model plus
// one trace line. This is the library side of the card boundary.
#include "driver/adcard.h"
#include "simcard/QalSim.h"
#include "simcard/SayLine.h"
#include "simcard/SimCard.h"
#include "simcard/SimSettings.h"

#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>

// Only the driver's operations leave the library; the card model inside stays hidden.
#define ADCARD_EXPORT extern "C" [[gnu::visibility("default")]]

namespace {

using std::chrono::nanoseconds;

// The tests' manual clock, when they switch it on; the monotonic wall clock otherwise.
bool manualClockOn = false;
nanoseconds manualTime{0};

nanoseconds readClock()
{
    if (manualClockOn) return manualTime;
    return std::chrono::duration_cast<nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// Read once when the library loads, and again by QalSim_Reset.
SimSettings settings = readSimSettings();
SimCard card(settings, readClock);

// "  [error 2: channel count outside 1 to 66]" after a refusal; nothing after success.
const char* refusalNote(int32_t result)
{
    static char note[160];
    if (result != 0) return "";
    std::snprintf(note, sizeof note, "  [error %d: %s]", card.lastErrorCode(),
                  card.lastErrorText());
    return note;
}

const void* address(const void* table) { return table; }

// An operation this simulation does not offer: it does nothing and returns 0.
[[gnu::format(printf, 1, 2)]] int32_t notSimulated(const char* format, ...)
{
    if (settings.trace) {
        char call[400];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(call, sizeof call, format, arguments);
        va_end(arguments);
        sayLine("%s = 0  [not simulated]", call);
    }
    return 0;
}

}  // namespace

// --- Operations the program calls ------------------------------------------------

ADCARD_EXPORT int32_t Initial(int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4)
{
    const int32_t result = card.initial() ? 1 : 0;
    if (settings.trace) {
        sayLine("Initial(%d, %d, %d, %d) = %d%s", arg1, arg2, arg3, arg4, result,
                refusalNote(result));
    }
    return result;
}

// Scans per second come from startArg5; startArg1, startArg3, startArg6 and startArg7
// are accepted and play no part in the simulation.
ADCARD_EXPORT int32_t StartIntr(int16_t startArg1, int32_t scansPerBlock, int16_t startArg3,
                                int16_t channelCount, int32_t startArg5, int32_t startArg6,
                                int16_t startArg7)
{
    const int32_t result = card.start(channelCount, scansPerBlock, startArg5) ? 1 : 0;
    if (settings.trace) {
        char note[160] = "";
        if (result != 0) {
            std::snprintf(note, sizeof note,
                          "  [%d samples per block, %d scans/s, %.1f blocks/s]",
                          card.samplesPerBlock(), card.shape().scansPerSecond,
                          card.blocksPerSecond());
        }
        sayLine("StartIntr(%d, %d, %d, %d, %d, %d, %d) = %d%s", startArg1, scansPerBlock,
                startArg3, channelCount, startArg5, startArg6, startArg7, result,
                result != 0 ? note : refusalNote(result));
    }
    return result;
}

ADCARD_EXPORT int32_t StopIntr(void)
{
    card.stop();
    if (settings.trace) sayLine("StopIntr() = 1");
    return 1;
}

ADCARD_EXPORT int32_t QueryBuf(void)
{
    const int32_t result = card.waitingBlocks();
    if (settings.trace) {
        if (card.droppedBlocks() > 0) {
            sayLine("QueryBuf() = %d  [%llu blocks dropped since StartIntr]", result,
                    static_cast<unsigned long long>(card.droppedBlocks()));
        } else {
            sayLine("QueryBuf() = %d", result);
        }
    }
    return result;
}

ADCARD_EXPORT int32_t ADResult(int16_t* blockBuf)
{
    const uint64_t block = card.takeBlock(blockBuf);
    const int32_t result = block != 0 ? 1 : 0;
    if (settings.trace) {
        if (result != 0 && card.replay() != nullptr) {
            sayLine("ADResult(%p) = 1  [block %llu into words 1 to %d: %s]", address(blockBuf),
                    static_cast<unsigned long long>(block), card.samplesPerBlock(),
                    card.replay()->lastBlockNote(card.shape()).c_str());
        } else if (result != 0) {
            sayLine("ADResult(%p) = 1  [block %llu into words 1 to %d]", address(blockBuf),
                    static_cast<unsigned long long>(block), card.samplesPerBlock());
        } else {
            sayLine("ADResult(%p) = 0  [no block waiting]", address(blockBuf));
        }
    }
    return result;
}

ADCARD_EXPORT int32_t GetLastADError(void)
{
    const int32_t result = card.lastError();
    if (settings.trace) sayLine("GetLastADError() = %d  [%s]", result, card.lastErrorText());
    return result;
}

ADCARD_EXPORT int32_t IOCtl(int32_t querySize, uint8_t* cardQuery, int32_t infoSize,
                            uint8_t* cardInfo)
{
    const int32_t result = card.readCardRecord(querySize, cardQuery, infoSize, cardInfo) ? 1 : 0;
    if (settings.trace) {
        char query[40];
        if (cardQuery != nullptr && querySize >= 3) {
            std::snprintf(query, sizeof query, "[%d %d %d]", cardQuery[0], cardQuery[1],
                          cardQuery[2]);
        } else {
            std::snprintf(query, sizeof query, "%p", address(cardQuery));
        }
        if (result != 0) {
            sayLine("IOCtl(%d, %s, %d, %p) = 1  [record %d %d %d %d %d]", querySize, query,
                    infoSize, address(cardInfo), cardInfo[0], cardInfo[1], cardInfo[2],
                    cardInfo[3], cardInfo[4]);
        } else {
            sayLine("IOCtl(%d, %s, %d, %p) = 0%s", querySize, query, infoSize,
                    address(cardInfo), refusalNote(result));
        }
    }
    return result;
}

ADCARD_EXPORT int32_t Qal_DI(int32_t count, int16_t* diIn)
{
    const int32_t result = card.readInputs(count, diIn);
    if (settings.trace) {
        char groups[40] = "";
        if (result == 1) std::snprintf(groups, sizeof groups, "  [group 0: %02X]", diIn[0]);
        if (result == 2) {
            std::snprintf(groups, sizeof groups, "  [group 0: %02X, group 1: %02X]", diIn[0],
                          diIn[1]);
        }
        sayLine("Qal_DI(%d, %p) = %d%s", count, address(diIn), result, groups);
    }
    return result;
}

ADCARD_EXPORT int32_t Qal_DO(int16_t group, int16_t value)
{
    const int32_t result = card.writeOutputGroup(group, value) ? 1 : 0;
    if (settings.trace) {
        sayLine("Qal_DO(%d, %d) = %d%s", group, value, result,
                result != 0 ? "" : "  [no such group: ignored]");
    }
    return result;
}

ADCARD_EXPORT int32_t Qal_DOBit(int16_t bitIndex, int16_t value)
{
    const int32_t result = card.writeOutputBit(bitIndex, value) ? 1 : 0;
    if (settings.trace) {
        sayLine("Qal_DOBit(%d, %d) = %d%s", bitIndex, value, result,
                result != 0 ? "" : "  [bit index outside 0 to 15: ignored]");
    }
    return result;
}

// --- Operations the driver offers and this program never calls ---------------------

ADCARD_EXPORT int32_t StartSnapshot(int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                                    int32_t a5, int32_t a6, int32_t a7, int32_t a8)
{
    return notSimulated("StartSnapshot(%d, %d, %d, %d, %d, %d, %d, %d)", a1, a2, a3, a4, a5,
                        a6, a7, a8);
}

ADCARD_EXPORT int32_t RegisterNotify(int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                                     int32_t a5)
{
    return notSimulated("RegisterNotify(%d, %d, %d, %d, %d)", a1, a2, a3, a4, a5);
}

ADCARD_EXPORT int32_t ADResultRecent(int16_t* buffer)
{
    return notSimulated("ADResultRecent(%p)", address(buffer));
}

ADCARD_EXPORT int32_t GetSnapshot(int32_t a1, int32_t a2, int16_t* buffer)
{
    return notSimulated("GetSnapshot(%d, %d, %p)", a1, a2, address(buffer));
}

ADCARD_EXPORT int32_t ConfigInfo(int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                                 int32_t a5, int32_t a6, int32_t a7, int32_t a8)
{
    return notSimulated("ConfigInfo(%d, %d, %d, %d, %d, %d, %d, %d)", a1, a2, a3, a4, a5, a6,
                        a7, a8);
}

ADCARD_EXPORT int32_t ChannelFrq(int32_t channel, int32_t frequency)
{
    return notSimulated("ChannelFrq(%d, %d)", channel, frequency);
}

ADCARD_EXPORT int32_t Qal_ADResult(int32_t count, int16_t* buffer)
{
    return notSimulated("Qal_ADResult(%d, %p)", count, address(buffer));
}

ADCARD_EXPORT int32_t Qal_Init(int32_t a1, int32_t a2, int32_t a3)
{
    return notSimulated("Qal_Init(%d, %d, %d)", a1, a2, a3);
}

ADCARD_EXPORT int32_t Qal_DA(int32_t channel, int32_t value)
{
    return notSimulated("Qal_DA(%d, %d)", channel, value);
}

ADCARD_EXPORT int32_t Qal_USB_Inportb(int32_t a1, int32_t a2, int32_t a3)
{
    return notSimulated("Qal_USB_Inportb(%d, %d, %d)", a1, a2, a3);
}

ADCARD_EXPORT int32_t Qal_USB_Outportb(int32_t a1, int32_t a2, int32_t a3)
{
    return notSimulated("Qal_USB_Outportb(%d, %d, %d)", a1, a2, a3);
}

ADCARD_EXPORT int32_t Qal_Readb(int32_t a1, int32_t a2, int32_t a3, int32_t a4)
{
    return notSimulated("Qal_Readb(%d, %d, %d, %d)", a1, a2, a3, a4);
}

ADCARD_EXPORT int32_t Qal_Writeb(int32_t a1, int32_t a2, int32_t a3, int32_t a4)
{
    return notSimulated("Qal_Writeb(%d, %d, %d, %d)", a1, a2, a3, a4);
}

// --- Simulation extras for tests; a real driver has none of these ------------------

ADCARD_EXPORT int32_t QalSim_Reset(void)
{
    settings = readSimSettings();
    manualClockOn = false;
    manualTime = nanoseconds{0};
    card = SimCard(settings, readClock);
    if (settings.trace) sayLine("QalSim_Reset() = 1");
    return 1;
}

ADCARD_EXPORT int32_t QalSim_UseManualClock(void)
{
    manualClockOn = true;
    manualTime = nanoseconds{0};
    if (settings.trace) sayLine("QalSim_UseManualClock() = 1");
    return 1;
}

ADCARD_EXPORT int32_t QalSim_AdvanceClock(int32_t milliseconds)
{
    const int32_t result = manualClockOn ? 1 : 0;
    if (manualClockOn && milliseconds > 0) manualTime += std::chrono::milliseconds(milliseconds);
    if (settings.trace) sayLine("QalSim_AdvanceClock(%d) = %d", milliseconds, result);
    return result;
}

ADCARD_EXPORT int32_t QalSim_DroppedBlocks(void)
{
    const uint64_t dropped = card.droppedBlocks();
    const int32_t result = dropped > INT32_MAX ? INT32_MAX : static_cast<int32_t>(dropped);
    if (settings.trace) sayLine("QalSim_DroppedBlocks() = %d", result);
    return result;
}
