// The long-lived acquisition state: what the module holds for the whole run (settings,
// card query tables, sample buffers) and what the window holds while it exists.
// Plain data on the program's side of the card boundary; widths are the card's own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace DllDef {

// Channels the per-channel tables have room for; ChannelCount may not exceed it.
inline constexpr int MaxChannels = 66;
// What the program's start command always asks of the card: 32 channels a scan, in
// blocks of 300 scans, at 20 000 scans a second unless told another rate.
inline constexpr int ScanChannels = 32;
inline constexpr int32_t BlockScans = 300;
inline constexpr int32_t DefaultScanRate = 20000;
// Size of each card query table (indices 0 to 32000).
inline constexpr int CardTableSize = 32001;

// Module state: lives for the whole run. The settings read 0 and no buffers exist
// until the first start writes them.
struct ModuleState {
    int16_t StartArg1 = 0;      // 10; first StartIntr argument
    int32_t ScansPerBlock = 0;  // 300; scans in one block
    int16_t StartArg3 = 0;      // 0; third StartIntr argument
    int16_t ChannelCount = 0;   // 32; channels in one scan
    int32_t StartArg5 = 0;      // 20000; fifth StartIntr argument
    int32_t StartArg6 = 0;      // 0; sixth StartIntr argument
    int16_t StartArg7 = 0;      // 1; seventh StartIntr argument

    int16_t BlockCount = 0;     // blocks the ring holds; 20, set when the window loads
    int32_t RingPos = 0;        // word index in RingBuf where the next block goes

    std::array<uint8_t, CardTableSize> CardQuery{};  // request bytes for IOCtl
    std::array<uint8_t, CardTableSize> CardInfo{};   // card information record

    // Empty until the start command allocates them. BlockBuf holds words 0..N+1,
    // RingBuf words 0..N*BlockCount, where N = ChannelCount * ScansPerBlock.
    std::vector<int16_t> BlockBuf;
    std::vector<int16_t> RingBuf;
};

// Window state: lives as long as the main window.
struct WindowState {
    int16_t BlocksReceived = 0;                          // blocks announced, wraps to 0 past 32000
    std::array<int32_t, MaxChannels> ChannelCode{};     // per-channel code, 0..65535
    std::array<float, MaxChannels> ChannelVolts{};      // per-channel voltage
    int32_t CodeSpan = 0;                               // 65536 or 4096 once the card is known
    int32_t CodeOffset = 0;                             // code of zero volts: 32768 or 2048
    float VoltSpan = 0.0f;                              // 10.0 once the window has loaded
    std::array<int16_t, 129> DiIn{};                    // entries 0 and 1: input groups 0 and 1
    std::array<int16_t, 9> DoOut{};                     // entry 0: the byte last sent
};

}  // namespace DllDef
