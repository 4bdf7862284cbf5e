// The shape every capture file writer has: blocks in, in the order the card delivered
// them, then one finish that leaves the file whole.
#pragma once

#include "acquisition/ChannelValues.h"

class CaptureWriter {
public:
    virtual ~CaptureWriter() = default;
    // Appends every scan of the block (all the card's channels, as in BlockBuf).
    // Throws WriteError when the file cannot take it.
    virtual void write(const BlockView& block) = 0;
    // Writes what is still held and ends the file; nothing may be written after it.
    virtual void finish() = 0;
};
