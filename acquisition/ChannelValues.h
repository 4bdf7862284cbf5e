// Channel values, the tick's second stage: the newest scan's codes and voltages, the
// lblAD captions of channels 0 to 3, then every channel's average over the block.
// Program side of the card boundary: it reads BlockBuf and calls nothing on the card.
#pragma once

#include "common/NumberText.h"
#include "driver/DllDef.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// Shown in place of a voltage while the card's scale is unknown (a resolution other
// than 12 or 16 bits leaves CodeSpan at 0): no number is better than a made-up one.
inline constexpr const char* NoVoltageMark = "---";

// The block in BlockBuf as the stage reads it: `scans` scans one after the other,
// each of `channels` words in channel order.
struct BlockView {
    const int16_t* samples;  // BlockBuf word 1: channel 0 of scan 0
    int32_t channels;
    int32_t scans;
};

// The block in BlockBuf; empty while BlockBuf is not in place, or when ChannelCount
// exceeds the per-channel tables.
std::optional<BlockView> currentBlock(const DllDef::ModuleState& module);

// The code-to-volts rule: (code - CodeOffset) / CodeSpan x VoltSpan in double, stored
// single. NaN, "no voltage", while CodeSpan is 0.
float codeToVolts(int32_t code, const DllDef::WindowState& window);

// A voltage in one of the fixed-point patterns, or NoVoltageMark for NaN.
std::string voltageText(float volts, NumberText::FixedPattern pattern);

// Code and voltage of every channel in the newest scan, into ChannelCode and ChannelVolts.
void readNewestScan(const BlockView& block, DllDef::WindowState& window);

// Every channel's average over all scans of the block, replacing ChannelCode and ChannelVolts.
void averageBlock(const BlockView& block, DllDef::WindowState& window);

// The whole stage: the newest scan, its lblAD captions ("##.000"), then the block
// averages. Returns the four captions; empty, with nothing read or written, while
// there is no block to read.
std::optional<std::array<std::string, 4>> channelValues(const DllDef::ModuleState& module,
                                                        DllDef::WindowState& window);
