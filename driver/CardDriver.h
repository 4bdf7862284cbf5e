// The one seam between the program's logic and the card: the driver operations the
// program calls. The loaded driver library is one implementation, a test's fake card another.
#pragma once

#include <cstdint>

class CardDriver {
public:
    virtual ~CardDriver() = default;

    // Nonzero: card ready; 0: failed, GetLastADError tells why.
    virtual int32_t Initial(int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4) = 0;
    // Nonzero: acquisition running; 0: failed, GetLastADError tells why.
    virtual int32_t StartIntr(int16_t startArg1, int32_t scansPerBlock, int16_t startArg3,
                              int16_t channelCount, int32_t startArg5, int32_t startArg6,
                              int16_t startArg7) = 0;
    virtual int32_t StopIntr() = 0;
    // Low 16 bits, signed: finished blocks waiting.
    virtual int32_t QueryBuf() = 0;
    // 1: one block copied into words 1..N of blockBuf (which holds N + 2 words).
    virtual int32_t ADResult(int16_t* blockBuf) = 0;
    virtual int32_t GetLastADError() = 0;
    // Fills the card information record in cardInfo for the request in cardQuery.
    virtual int32_t IOCtl(int32_t querySize, uint8_t* cardQuery, int32_t infoSize,
                          uint8_t* cardInfo) = 0;
    // Fills diIn[0] (group 0) and diIn[1] (group 1).
    virtual int32_t Qal_DI(int32_t count, int16_t* diIn) = 0;
    virtual int32_t Qal_DO(int16_t group, int16_t value) = 0;
    // Bit index 0..15, 0-based; value 0 or 1.
    virtual int32_t Qal_DOBit(int16_t bitIndex, int16_t value) = 0;
};
