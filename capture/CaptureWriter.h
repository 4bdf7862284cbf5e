// The shape every capture file writer has: blocks in, in the order the card delivered
// them, with the scans lost between them, then one finish that leaves the file whole.
#pragma once

#include "acquisition/ChannelValues.h"

#include <cstdint>

// Scans of values already in the file's units, as an opened recording reads them:
// `scans` scans of `channels` values each, scan after scan; NaN is no value.
struct ValueBlock {
    const float* values = nullptr;
    int32_t channels = 0;
    int32_t scans = 0;
};

class CaptureWriter {
public:
    virtual ~CaptureWriter() = default;
    // Appends every scan of the block (all the card's channels, as in BlockBuf).
    // Throws WriteError when the file cannot take it.
    virtual void write(const BlockView& block) = 0;
    // Appends every scan of values copied from a file (a span of an opened recording),
    // column k taking each scan's value columns.channels[k], written as it is: the copy
    // reads back float for float. Throws WriteError.
    virtual void writeValues(const ValueBlock& block) = 0;
    // Counts `scans` scans the card lost before the next block, so that every later scan
    // keeps its true time: the CSV's time column jumps by them, a session holds NaN for
    // each of them in every channel. Throws WriteError.
    virtual void lose(int64_t scans) = 0;
    // Hands every scan held in memory to the file, so it is there should the program
    // end abruptly: whole CSV lines, a session's chunks closed. Throws WriteError.
    virtual void flush() = 0;
    // Writes what is still held and ends the file; nothing may be written after it.
    virtual void finish() = 0;
    // After a WriteError: ends the file at its last whole record, as far as the file
    // lets it: a CSV cut back to its last whole line; a session cut back to its last
    // whole entry, then given its directory. True when the file reads as it is; false
    // when it stays to be repaired (a session that had no room for its directory) or
    // could not be cut (a pipe). Throws nothing.
    virtual bool salvage() noexcept = 0;
    // The scans the file holds in whole records, lost scans not counted.
    virtual int64_t scansInFile() const = 0;
};
